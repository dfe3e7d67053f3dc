#include "files/records_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "files/record_json.h"
#include "files/small_tmpfs.h"
#include "platform/scratch_directory.h"
#include "platform/system_error.h"
#include "platform/trace_capture.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// The file's lines that hold something. A record written while another
// writer's line was still on its way may start after an empty line (it took
// the unfinished line for one a crash cut short); readers skip empty lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

BoardRecord Board(unsigned slot) {
  BoardRecord board;
  board.run.runId = "run";
  board.started = board.ended = LocalDateTime{2026, 12, 10, 9, 5, 7, 0, 60};
  board.slot = slot;
  board.statusCode = 9;
  board.outcome = BoardOutcome::kFail;
  return board;
}

TEST(RecordsFile, AppendsWholeRecordsToTheFileItCreates) {
  ScratchDirectory dir;
  ASSERT_TRUE(AppendBoardRecord(dir.dir(), Board(0)));
  ASSERT_TRUE(AppendBoardRecord(dir.dir(), Board(1)));
  RunRecord run;
  run.run.runId = "run";
  ASSERT_TRUE(AppendRunRecord(dir.dir(), run));
  EXPECT_EQ(dir.Read("tamselwin-records.jsonl"),
            EncodeRecord(Board(0)) + EncodeRecord(Board(1)) + EncodeRecord(run));
}

// A crash that cut a write short leaves the file inside a line: the next
// record starts on its own line and is read back whole.
TEST(RecordsFile, RecordAfterALineCutShortStartsOnItsOwnLine) {
  ScratchDirectory dir;
  const std::string cut = EncodeRecord(Board(0)).substr(0, 50);
  dir.Write("tamselwin-records.jsonl", cut);
  ASSERT_TRUE(AppendBoardRecord(dir.dir(), Board(1)));
  ASSERT_TRUE(AppendBoardRecord(dir.dir(), Board(2)));
  EXPECT_EQ(dir.Read("tamselwin-records.jsonl"),
            cut + "\n" + EncodeRecord(Board(1)) + EncodeRecord(Board(2)));
}

// Writers of one file at the same time (instances sharing a records
// directory): every line lands whole, none split by or mixed into another.
TEST(RecordsFile, LinesOfWritersAtTheSameTimeStayWhole) {
  ScratchDirectory dir;
  constexpr int kWriters = 4;
  constexpr int kLinesEach = 40;
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&dir, w] {
      // Long lines (64 KiB) so that a split write would show.
      const std::string line = "{\"writer\":" + std::to_string(w) + ",\"pad\":\"" +
                               std::string(65536, static_cast<char>('a' + w)) + "\"}\n";
      for (int i = 0; i < kLinesEach; ++i) {
        AppendRecordLine(dir.dir(), line, "a test line");
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  const std::vector<std::string> lines = Lines(dir.Read("tamselwin-records.jsonl"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLinesEach));
  std::vector<int> count(kWriters);
  for (const std::string& line : lines) {
    ASSERT_GT(line.size(), 11u);
    const int w = line[10] - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters) << line.substr(0, 20);
    EXPECT_EQ(line, "{\"writer\":" + std::to_string(w) + ",\"pad\":\"" +
                        std::string(65536, static_cast<char>('a' + w)) + "\"}");
    ++count[w];
  }
  EXPECT_EQ(count, std::vector<int>(kWriters, kLinesEach));
}

// A record that cannot be written is said on standard error and in the error
// trace; whatever stands at the path is left as it was.
TEST(RecordsFile, RecordThatCannotBeWrittenIsReportedAndNothingElseTouched) {
  ScratchDirectory elsewhere;
  elsewhere.Write("target", "not records");
  const struct {
    const char* what;
    void (*make)(const ScratchDirectory& dir, const std::string& target);
    uint32_t error;
  } cases[] = {
      {"a directory",
       [](const ScratchDirectory& dir, const std::string&) {
         fs::create_directory(dir.Path("tamselwin-records.jsonl"));
       },
       kSystemErrorIsDirectory},
      {"a link",
       [](const ScratchDirectory& dir, const std::string& target) {
         fs::create_symlink(target, dir.Path("tamselwin-records.jsonl"));
       },
       kSystemErrorLink},
      {"a read-only file",
       [](const ScratchDirectory& dir, const std::string&) {
         dir.Write("tamselwin-records.jsonl", "kept\n");
         fs::permissions(dir.Path("tamselwin-records.jsonl"), fs::perms::owner_read);
       },
       kSystemErrorAccessDenied},
  };
  for (const auto& c : cases) {
    ScratchDirectory dir;
    std::error_code made;
    try {
      c.make(dir, elsewhere.Path("target"));
    } catch (const fs::filesystem_error&) {
      continue;  // no link can be made here
    }
    TraceCapture trace(1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(AppendBoardRecord(dir.dir(), Board(3))) << c.what;
    const std::string stderrText = testing::internal::GetCapturedStderr();
    const std::string said = "The records file " + dir.Path("tamselwin-records.jsonl") +
                             " cannot be written (error " + std::to_string(c.error) +
                             "): the board record of slot 3 is not in it";
    EXPECT_EQ(stderrText, said + "\n") << c.what;
    EXPECT_TRUE(trace.Contains("ERR::AppendRecordLine:")) << c.what;
    EXPECT_TRUE(trace.Contains(said)) << c.what;
  }
  EXPECT_EQ(elsewhere.Read("target"), "not records");
}

TEST(RecordsFile, FullDiskLeavesNoBrokenLine) {
  SmallTmpfs disk;
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  ASSERT_TRUE(AppendBoardRecord(disk.dir(), Board(0)));
  disk.Fill();
  testing::internal::CaptureStderr();
  bool failed = false;
  for (int i = 0; i < 40 && !failed; ++i) {
    failed = !AppendBoardRecord(disk.dir(), Board(1));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(failed);
  const std::vector<std::string> lines =
      Lines(ScratchDirectory::ReadFile(disk.Path("tamselwin-records.jsonl")));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_FALSE(std::holds_alternative<RecordDecodeFailure>(DecodeRecord(line))) << line;
  }
}

}  // namespace
}  // namespace tamsel
