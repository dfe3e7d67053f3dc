/*
 * Tests the report program end to end in a scratch directory, checking the exit status, the
 * captured standard output and error, and the written page. The cases are a readable input
 * alongside a missing one, no -o, an output path that is a directory or lies under a missing
 * directory, and help and version.
 */
#include "report/report_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_directory.h"
#include "report/report_options.h"
#include "report/test_records.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// Captures both streams around a single RunReport call and returns them with its status.
Ran RunProgram(const std::vector<std::string>& arguments) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunReport(arguments);
  std::string out = testing::internal::GetCapturedStdout();
  return Ran{status, std::move(out), testing::internal::GetCapturedStderr()};
}

TEST(ReportRun, WritesThePageAndSaysWhatItRead) {
  ScratchDirectory dir;
  dir.Write("a.jsonl",
            EncodeRecord(TestBoard("S1", 10, 0, 10, "r1")) + EncodeRecord(TestBoard("S1", 10, 1, 9, "r1")));
  // A missing input is reported as unreadable but does not stop the page: the status is still 0,
  // and it counts among the 2 files.
  const Ran ran = RunProgram({dir.Path("a.jsonl"), dir.Path("none.jsonl"), "-o", dir.Path("report.html")});
  EXPECT_EQ(ran.status, kReportExitWritten);
  EXPECT_NE(ran.err.find("tamselwin-report: reading " + dir.Path("a.jsonl")), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("tamselwin-report: " + dir.Path("none.jsonl") + ": cannot be read: "),
            std::string::npos)
      << ran.err;
  // Slot 0 passes and slot 1 fails with status 9, so the yield is 1 of 2, or 50.0%.
  EXPECT_NE(
      ran.err.find("2 boards worked on (1 passed, 1 failed, yield 50.0%) from 2 file(s); 0 line(s) skipped, "
                   "1 file(s) unreadable; wrote " +
                   dir.Path("report.html")),
      std::string::npos)
      << ran.err;
  EXPECT_NE(dir.Read("report.html").find("data-yield=\"50.0\""), std::string::npos);
}

TEST(ReportRun, ExitStatusSaysWhatWentWrong) {
  ScratchDirectory dir;
  // A directory takes the output name, so writing the page there must fail.
  fs::create_directory(dir.Path("taken.html"));
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  } cases[] = {
      {{dir.dir()},
       kReportExitUsage,
       "tamselwin-report: no page to write: give -o FILE\nusage: tamselwin-report"},
      {{"-o", dir.Path("taken.html"), dir.dir()},
       kReportExitNotWritten,
       "tamselwin-report: cannot write " + dir.Path("taken.html") + " (error "},
      {{"-o", dir.Path("missing/report.html"), dir.dir()}, kReportExitNotWritten, "cannot write"},
  };
  // Each case gives its expected status and a piece of the standard error text, which is printed
  // when a check fails.
  for (const auto& c : cases) {
    const Ran ran = RunProgram(c.arguments);
    EXPECT_EQ(ran.status, c.status) << c.said;
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
  }
  // The failed write left the directory in place rather than replacing it.
  EXPECT_TRUE(fs::is_directory(dir.Path("taken.html")));
}

// Help and version text must match standard output exactly, with nothing else printed there.
TEST(ReportRun, HelpAndVersionGoToStandardOutput) {
  EXPECT_EQ(RunProgram({"--help"}).out, kReportUsageText);
  EXPECT_EQ(RunProgram({"--version"}).out, "tamselwin-report " TAMSEL_VERSION "\n");
}

}  // namespace
}  // namespace tamsel
