/*
 * Tests the file-access helpers on several fronts: concurrent appends and appends that fail on a
 * full disk, whether every writer refuses links, FIFOs, pipes, devices and directories, a read
 * refused through a link, create-only writes, and path identity across spellings, hard links and
 * the current directory. Concurrent tests start kWriters threads through RunWriters, and each
 * writes fixed-length lines from LineOf. SplitLines rebuilds the file into a multiset, so a lost,
 * duplicated, cut or interleaved line shows up as a wrong count or a wrong length. Disk-full cases
 * run on a small tmpfs and are skipped where one cannot be mounted.
 */
#include "files/file_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/small_tmpfs.h"
#include "platform/non_regular_entries.h"
#include "platform/scratch_directory.h"
#include "platform/system_error.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 4;

// "writer W line N" padded to a fixed length, so a cut or interleaved line shows.
std::string LineOf(int writer, int number) {
  std::string line = "writer " + std::to_string(writer) + " line " + std::to_string(number);
  line.resize(60, '.');
  return line + "\r\n";
}

// Runs the body on kWriters threads at once, one writer number each.
void RunWriters(const std::function<void(int writer)>& body) {
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    // std::thread copies body and w into the new thread, so a running writer does not see the loop
    // variable change afterwards.
    writers.emplace_back(body, w);
  }
  for (std::thread& writer : writers) {
    // Every thread is joined before returning, so callers can read the file straight away; a
    // std::thread destroyed while still joinable would end the program.
    writer.join();
  }
}

// The lines of the file; false when some line is not one the writers write.
bool SplitLines(const std::string& text, std::multiset<std::string>& lines) {
  std::istringstream in(text);
  std::string line;
  bool wellFormed = true;
  while (std::getline(in, line)) {
    // getline drops the '\n' but keeps the '\r', so adding '\n' back restores the 62-byte form
    // that LineOf(w, n) is counted against.
    line += '\n';
    // Once false, wellFormed stays false, but every line still goes into the multiset so the
    // counts are checked anyway. A trailing fragment with no newline also gets '\n', so its length
    // exposes it.
    wellFormed = wellFormed && line.size() == 62 && line.rfind("writer ", 0) == 0;
    lines.insert(line);
  }
  return wellFormed;
}

// Writers appending to one file at once, each on its own descriptor as two
// instances of the program would: every line arrives once, whole.
TEST(AppendToFile, ConcurrentWritersLoseAndGarbleNothing) {
  ScratchDirectory dir;
  const std::string path = dir.Path("history.log");
  // 300 lines from each of the 4 writers makes 1200 expected lines.
  constexpr int kLines = 300;
  RunWriters([&path](int w) {
    for (int n = 0; n < kLines; ++n) {
      int error = 0;
      // The result is not checked here; a lost append shows up in the counts below.
      AppendToFile(path, LineOf(w, n), error, AppendTarget::kCreateWhenAbsent);
    }
  });
  std::multiset<std::string> lines;
  EXPECT_TRUE(SplitLines(dir.Read("history.log"), lines));
  // The total, together with each line counting exactly once below, rules out both extra and
  // duplicate lines.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kLines));
  for (int w = 0; w < kWriters; ++w) {
    for (int n = 0; n < kLines; ++n) {
      EXPECT_EQ(lines.count(LineOf(w, n)), 1u) << LineOf(w, n);
    }
  }
}

// Writers appending at once until the disk is full: a writer whose append
// fails cuts back only its own bytes, never a line another writer appended
// after it, and no broken line is left.
TEST(AppendToFile, FailedAppendOnAFullDiskNeverCutsAnotherWritersLine) {
  // 64 KiB holds at most about 1057 lines of 62 bytes, so four writers fill it long before each
  // reaches 5000 lines.
  SmallTmpfs disk("size=64k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string path = disk.Path("20261210.log");
  int error = 0;
  // The file is created empty first because AppendToFile without kCreateWhenAbsent fails on an
  // absent file, as ExistingFileOnlyUnlessAskedToCreate shows.
  ASSERT_TRUE(WriteWholeFile(path, "", error));
  // One vector per writer, so the threads never share a container and need no lock.
  std::vector<std::vector<std::string>> appended(kWriters);
  RunWriters([&path, &appended](int w) {
    int failures = 0;
    // A writer stops after 50 failed appends or 5000 attempts, so the loop ends even if the disk
    // never fills.
    for (int n = 0; failures < 50 && n < 5000; ++n) {
      int appendError = 0;
      const std::string line = LineOf(w, n);
      if (AppendToFile(path, line, appendError)) {
        appended[w].push_back(line);
      } else {
        ++failures;
      }
    }
  });
  std::multiset<std::string> lines;
  // The file lives on the tmpfs, not in a ScratchDirectory, so it is read by path.
  EXPECT_TRUE(SplitLines(ScratchDirectory::ReadFile(path), lines));
  std::size_t total = 0;
  for (const std::vector<std::string>& mine : appended) {
    total += mine.size();
    for (const std::string& line : mine) {
      EXPECT_EQ(lines.count(line), 1u) << line;
    }
  }
  // Equal totals mean no appended line was removed and no failed append left its line in the file.
  EXPECT_EQ(lines.size(), total);
  // Guards against a run in which every append failed, which would pass the checks above without
  // proving anything.
  EXPECT_GT(total, 0u);
}

TEST(AppendToFile, FailedAppendLeavesTheEarlierLinesExactly) {
  SmallTmpfs disk("size=8k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string path = disk.Path("history.log");
  int error = 0;
  ASSERT_TRUE(AppendToFile(path, "earlier line\r\n", error, AppendTarget::kCreateWhenAbsent));
  disk.Fill();
  // Only one short line precedes a full disk, so the 20000 bytes cannot fit; the file must read
  // back exactly as before, with no stray 'x'.
  EXPECT_FALSE(AppendToFile(path, std::string(20000, 'x'), error));
  EXPECT_EQ(error, static_cast<int>(kSystemErrorDiskFull));
  EXPECT_EQ(ScratchDirectory::ReadFile(path), "earlier line\r\n");
}

TEST(AppendToFile, ExistingFileOnlyUnlessAskedToCreate) {
  ScratchDirectory dir;
  int error = 0;
  // Without kCreateWhenAbsent an absent file is an error, and the check two lines down shows no
  // empty file is left behind.
  EXPECT_FALSE(AppendToFile(dir.Path("absent"), "x", error));
  EXPECT_EQ(error, static_cast<int>(kSystemErrorNotFound));
  EXPECT_FALSE(fs::exists(dir.Path("absent")));
  EXPECT_TRUE(AppendToFile(dir.Path("absent"), "x", error, AppendTarget::kCreateWhenAbsent));
  EXPECT_EQ(dir.Read("absent"), "x");
}

// Each writer against what is not a regular file of the program's own: it
// fails and leaves the link's target, the FIFO, pipe or device and the
// directory as they were.
TEST(FileWriters, RefuseLinksFifosPipesDevicesAndDirectories) {
  using Writer = bool (*)(const std::string&, int&);
  // The captureless lambdas convert to the plain Writer function pointer, and each one fixes the
  // content to "new".
  const struct {
    const char* name;
    Writer write;
  } writers[] = {
      {"CreateFileIfAbsent", [](const std::string& p, int& e) { return CreateFileIfAbsent(p, e); }},
      {"WriteWholeFile", [](const std::string& p, int& e) { return WriteWholeFile(p, "new", e); }},
      {"WriteNewFile", [](const std::string& p, int& e) { return WriteNewFile(p, "new", e); }},
      {"AppendToFile", [](const std::string& p, int& e) { return AppendToFile(p, "new", e); }},
      {"AppendToFile creating",
       [](const std::string& p, int& e) {
         return AppendToFile(p, "new", e, AppendTarget::kCreateWhenAbsent);
       }},
  };
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  elsewhere.Write("target", "precious");
  // A directory is always refused; links are added only where MakeSymlink succeeds.
  std::vector<std::string> refused = {dir.Path("folder")};
  if (MakeSymlink(elsewhere.Path("target"), dir.Path("link")) &&
      MakeSymlink(elsewhere.Path("nothing"), dir.Path("dangling"))) {
    refused.push_back(dir.Path("link"));
    refused.push_back(dir.Path("dangling"));
  }
  fs::create_directory(dir.Path("folder"));
  const NonRegularEntries entries(dir);
  // At least one non-regular entry must exist, so every writer always meets something besides the
  // directory.
  ASSERT_FALSE(entries.paths().empty());
  refused.insert(refused.end(), entries.paths().begin(), entries.paths().end());
  for (const auto& writer : writers) {
    for (const std::string& path : refused) {
      int error = 0;
      EXPECT_FALSE(writer.write(path, error)) << writer.name << " " << path;
      // A refusal must come with a nonzero error, not just false.
      EXPECT_NE(error, 0) << writer.name << " " << path;
    }
    EXPECT_EQ(elsewhere.Read("target"), "precious") << writer.name;
    EXPECT_FALSE(fs::exists(elsewhere.Path("nothing"))) << writer.name;
    EXPECT_TRUE(entries.Unchanged()) << writer.name;
    EXPECT_TRUE(fs::is_directory(dir.Path("folder"))) << writer.name;
  }
}

TEST(ReadWholeFile, RefusesALinkOfItsOwnName) {
  ScratchDirectory dir;
  dir.Write("target", "settings elsewhere");
  // The link points at a real file in the same directory, so only the link itself can make the
  // read fail.
  if (!MakeSymlink(dir.Path("target"), dir.Path("584upd.ini"))) {
    GTEST_SKIP() << "no link can be made here";
  }
  std::vector<uint8_t> bytes;
  int error = 0;
  EXPECT_FALSE(ReadWholeFile(dir.Path("584upd.ini"), bytes, error));
  EXPECT_EQ(error, static_cast<int>(kSystemErrorLink));
  // A refused read leaves the output empty.
  EXPECT_TRUE(bytes.empty());
}

TEST(WriteNewFile, NeverEmptiesAnExistingFile) {
  ScratchDirectory dir;
  dir.Write("day.log", "earlier lines\r\n");
  int error = 0;
  // opened starts as true, so the check below sees WriteNewFile set it to false.
  bool opened = true;
  EXPECT_FALSE(WriteNewFile(dir.Path("day.log"), "header\r\n", error, &opened));
  EXPECT_EQ(error, static_cast<int>(kSystemErrorExists));
  EXPECT_FALSE(opened);
  EXPECT_EQ(dir.Read("day.log"), "earlier lines\r\n");
  // error is reused; a successful call is not checked for its value.
  EXPECT_TRUE(WriteNewFile(dir.Path("new.log"), "header\r\n", error));
  EXPECT_EQ(dir.Read("new.log"), "header\r\n");
}

TEST(NamesSameFile, SeesThroughSpellingsAndLinks) {
  ScratchDirectory dir;
  dir.Write("20261210.log", "day");
  fs::create_directory(dir.Path("sub"));
  fs::create_hard_link(dir.Path("20261210.log"), dir.Path("hard.csv"));
  const std::string day = dir.Path("20261210.log");
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // In the fifth case neither path exists, so the match must come from the path text with ".."
  // resolved. In the last three cases the first path is absent or a different file, so each gives
  // false.
  std::vector<Case> cases = {
      {day, day, true},
      {dir.dir() + "/./20261210.log", day, true},
      {dir.dir() + "//sub/../20261210.log", day, true},
      {dir.Path("hard.csv"), day, true},
      {dir.dir() + "/sub/../result.log", dir.Path("result.log"), true},  // neither exists yet
      {dir.Path("SampleLog.csv"), day, false},
      {dir.Path("sub/20261210.log"), day, false},
      {dir.Path("result.log"), dir.Path("history.log"), false},
  };
  if (MakeSymlink(day, dir.Path("linked.csv"))) {
    cases.push_back({dir.Path("linked.csv"), day, true});
  }
  // Where the file system ignores case, another case names the same file.
  const bool caseBlind = fs::exists(dir.Path("HARD.CSV"));
  cases.push_back({dir.Path("HARD.CSV"), day, caseBlind});
  // Here case blindness and ".." resolution combine, on names that do not exist.
  cases.push_back({dir.Path("SUB/../RESULT.LOG"), dir.Path("result.log"), caseBlind});
  for (const Case& c : cases) {
    EXPECT_EQ(NamesSameFile(c.first, c.second), c.same) << c.first << " ~ " << c.second;
  }
}

TEST(NamesSameFile, TakesRelativePathsFromTheCurrentDirectory) {
  ScratchDirectory dir;
  dir.Write("history.log", "h");
  const fs::path saved = fs::current_path();
  // Changes the current directory for the whole process; EXPECT rather than ASSERT below keeps the
  // restoring line reachable.
  fs::current_path(dir.dir());
  EXPECT_TRUE(NamesSameFile("history.log", dir.Path("history.log")));
  // result.log does not exist, so the relative path must be joined to the current directory
  // without opening anything.
  EXPECT_TRUE(NamesSameFile("./result.log", dir.Path("result.log")));
  // Restored so later tests in the same process resolve relative paths as before.
  fs::current_path(saved);
}

}  // namespace
}  // namespace tamsel
