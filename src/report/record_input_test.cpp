/*
 * Checks four things: how arguments expand to record files, how blank, garbled and cut lines are
 * counted or skipped, how unreadable inputs are reported while the rest are read, and how a file
 * of several blocks is read whole with progress reports along the way.
 */
#include "report/record_input.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_directory.h"
#include "report/test_records.h"

#if __has_include(<sys/stat.h>) && !defined(_WIN32)
#include <sys/stat.h>
// mkfifo comes from sys/stat.h, so the pipe case runs only where that header exists outside
// Windows.
#define TAMSEL_HAVE_FIFO 1
#endif

namespace tamsel {
namespace {

namespace fs = std::filesystem;

TEST(RecordInput, DirectoriesGiveTheirJsonlFilesSubdirectoriesIncludedInNameOrder) {
  ScratchDirectory dir;
  // LINE-B is made first, so the expected order has to come from the sort, not from creation
  // order.
  fs::create_directories(dir.Path("share/LINE-B"));
  fs::create_directories(dir.Path("share/LINE-A"));
  dir.Write("share/LINE-B/tamselwin-records.jsonl", "");
  dir.Write("share/LINE-A/tamselwin-records.jsonl", "");
  dir.Write("share/LINE-A/old.JSONL", "");
  dir.Write("share/LINE-A/20261210.log", "");
  dir.Write("single.txt", "");
  const auto in = [&dir](const char* station, const char* name) {
    return (fs::path(dir.Path("share")) / station / name).string();  // the platform's separators
  };
  const std::vector<std::string> files =
      RecordFilesOf({dir.Path("single.txt"), dir.Path("share"), "missing"});
  // single.txt stays even though it is not .jsonl, because named files are not filtered. The .log
  // file is left out, and "missing" keeps its place in argument order.
  EXPECT_EQ(files, (std::vector<std::string>{dir.Path("single.txt"), in("LINE-A", "old.JSONL"),
                                             in("LINE-A", "tamselwin-records.jsonl"),
                                             in("LINE-B", "tamselwin-records.jsonl"), "missing"}));
}

// A cut last line and garbage are skipped and said; every valid line counts.
TEST(RecordInput, BadLinesAreSkippedAndNothingValidIsLost) {
  ScratchDirectory dir;
  const std::string pass = EncodeRecord(TestBoard("S1", 10, 0, 10, "r1"));
  const std::string fail = EncodeRecord(TestBoard("S1", 10, 1, 9, "r1"));
  std::string crlf = EncodeRecord(TestBoard("S1", 10, 2, 10, "r1"));
  // EncodeRecord's text ends in its line feed, so this puts "\r" before it and makes a CRLF line.
  crlf.insert(crlf.size() - 1, "\r");
  // Lines: 1 pass, 2 empty, 3 garbage, 4 fail, 5 the CRLF pass, 6 blank, 7 the first 40 bytes of a
  // record with no line feed.
  dir.Write("a.jsonl", pass + "\n" + "\x02garbage\n" + fail + crlf + "  \r\n" + pass.substr(0, 40));
  YieldSummary summary;
  std::vector<uint64_t> progressLines;
  ReadRecordFiles({dir.Path("a.jsonl")}, summary, [&progressLines](const ReadProgress& progress) {
    progressLines.push_back(progress.lines);
  });
  EXPECT_EQ(summary.totals.passed, 2u);
  EXPECT_EQ(summary.totals.failed, 1u);
  ASSERT_EQ(summary.inputs().size(), 1u);
  const auto& skipped = summary.inputs()[0].skipped.at("not JSON (a truncated or garbled line)");
  EXPECT_EQ(skipped.count, 2u);
  EXPECT_EQ(skipped.firstLines, (std::vector<uint64_t>{3, 7}));  // line 2 is empty, line 6 blank
  // Only the opening report (0 lines) and the closing one (7 lines) occur, since the default step
  // of 100000 lines is never reached.
  EXPECT_EQ(progressLines.front(), 0u);
  EXPECT_EQ(progressLines.back(), 7u);
}

TEST(RecordInput, InputsThatCannotBeReadAreSaidAndTheOthersRead) {
  ScratchDirectory dir;
  dir.Write("a.jsonl", EncodeRecord(TestBoard("S1", 10, 0, 10, "r1")));
  fs::create_directory(dir.Path("d.jsonl"));
  std::vector<std::string> files = {dir.Path("missing.jsonl"), dir.Path("d.jsonl"), dir.Path("a.jsonl")};
#if defined(TAMSEL_HAVE_FIFO)
  // A FIFO with no writer; the test would not finish if reading it waited for a writer.
  ASSERT_EQ(mkfifo(dir.Path("pipe.jsonl").c_str(), 0600), 0);
  files.push_back(dir.Path("pipe.jsonl"));  // never waited on
#endif
  YieldSummary summary;
  ReadRecordFiles(files, summary, [](const ReadProgress&) {});
  EXPECT_EQ(summary.totals.passed, 1u);
  EXPECT_EQ(summary.unreadableInputs(), files.size() - 1);
  EXPECT_NE(summary.inputs()[0].unreadable.find("(error "), std::string::npos);
}

// Lines past the first block (4 MB) too: every line counts once, in order,
// and progress goes up to the whole file.
TEST(RecordInput, LargeFilesAreReadWholeWithProgressOnTheWay) {
  ScratchDirectory dir;
  const std::string line = EncodeRecord(TestBoard("S1", 10, 0, 10, "r"));
  std::string text;
  // That is about 675 bytes a line, so a 4 MiB block holds some 6200 lines.
  constexpr unsigned kLines = 40000;  // about 27 MB
  for (unsigned i = 0; i < kLines; ++i) {
    std::string record = line;
    const std::string id = "\"run_id\":\"r\"";
    // Each record gets its own run id, "r0" to "r39999", so that none counts as a duplicate.
    record.replace(record.find(id), id.size(), "\"run_id\":\"r" + std::to_string(i) + "\"");
    text += i == kLines / 2 ? "garbage\n" : record;
  }
  dir.Write("a.jsonl", text);
  YieldSummary summary;
  std::vector<uint64_t> steps;
  ReadRecordFiles(
      {dir.Path("a.jsonl")}, summary, [&steps](const ReadProgress& p) { steps.push_back(p.lines); }, 10000);
  EXPECT_EQ(summary.totals.passed, kLines - 1);
  EXPECT_EQ(summary.inputs()[0].duplicates, 0u);
  EXPECT_EQ(summary.inputs()[0].skipped.begin()->second.firstLines, std::vector<uint64_t>{kLines / 2 + 1});
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front(), 0u);
  // With full 4 MiB reads, the first block's ~6200 lines stay under 10000 and report nothing. The
  // second brings about 12400, reported as counted rather than rounded, so the value lies above
  // 10000.
  EXPECT_GT(steps[1], 10000u);
  EXPECT_LT(steps[1], kLines);
  EXPECT_EQ(steps.back(), kLines);
}

}  // namespace
}  // namespace tamsel
