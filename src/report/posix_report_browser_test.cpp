// The report in a real browser: Debian's Chromium, headless, opens the page
// tamselwin-report wrote over three stations' records (with a garbage line and
// a cut last line) and the test reads the DOM it rendered: every chart drawn,
// no script error, and the yields in the tables and in the yield chart's
// marks equal to what the records say.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "platform/scratch_directory.h"
#include "report/report_run.h"
#include "report/test_records.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";

// Boards of one station on one day: how many passed, failed, were refused.
struct StationDay {
  const char* station;
  uint8_t day;
  unsigned passed;
  unsigned failed;
  unsigned refused;
  const char* yield;       // as the table shows it
  const char* chartYield;  // as the chart's marks say it
};

constexpr StationDay kLine[] = {
    {"LINE-A-01", 10, 3, 1, 0, "75.0", "75"},   {"LINE-A-01", 11, 4, 0, 1, "100.0", "100"},
    {"LINE-A-02", 10, 1, 2, 0, "33.3", "33.3"}, {"LINE-A-03", 10, 7, 1, 2, "87.5", "87.5"},
    {"LINE-A-03", 11, 0, 2, 0, "0.0", "0"},
};

std::string ReadText(const std::string& path) {
  return ScratchDirectory::ReadFile(path);
}

class ReportInBrowser : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kChromium)) {
      GTEST_SKIP() << kChromium
                   << " is missing (Debian package chromium; scripts/install-deps.sh installs it)";
    }
  }

  // Writes each station's records file, the first with a garbage line, the
  // second cut short at its end.
  void WriteRecords() {
    int run = 0;
    for (const StationDay& day : kLine) {
      std::string text;
      const std::string runId = std::string(day.station) + "-run-" + std::to_string(++run);
      unsigned slot = 0;
      for (unsigned i = 0; i < day.passed; ++i)
        text += EncodeRecord(TestBoard(day.station, day.day, slot++, 10, runId));
      for (unsigned i = 0; i < day.failed; ++i)
        text += EncodeRecord(TestBoard(day.station, day.day, slot++, 9, runId));
      for (unsigned i = 0; i < day.refused; ++i)
        text += EncodeRecord(TestBoard(day.station, day.day, slot++, 17, runId));
      text += EncodeRecord(TestRun(day.station, runId));
      const std::string file = "share/" + std::string(day.station) + "/tamselwin-records.jsonl";
      fs::create_directories(fs::path(dir.Path(file)).parent_path());
      dir.Write(file, ReadText(dir.Path(file)) + text);
    }
    const std::string first = dir.Path("share/LINE-A-01/tamselwin-records.jsonl");
    dir.Write("share/LINE-A-01/tamselwin-records.jsonl", "\x01 garbage\n" + ReadText(first));
    const std::string second = dir.Path("share/LINE-A-02/tamselwin-records.jsonl");
    dir.Write("share/LINE-A-02/tamselwin-records.jsonl", ReadText(second) + "{\"record\":\"board\",\"sche");
  }

  // The DOM Chromium rendered of the page.
  std::string RenderedDom(const std::string& page) {
    const std::string command = std::string("timeout 120 ") + kChromium +
                                " --headless --no-sandbox --disable-gpu --disable-background-networking"
                                " --disable-component-update --disable-sync --no-first-run --user-data-dir=" +
                                dir.Path("profile") + " --virtual-time-budget=30000 --dump-dom file://" +
                                page + " >" + dir.Path("dom.html") + " 2>" + dir.Path("chromium.err");
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << ReadText(dir.Path("chromium.err"));
    return ReadText(dir.Path("dom.html"));
  }

  ScratchDirectory dir;
};

TEST_F(ReportInBrowser, EveryChartIsDrawnAndTheYieldsAreTheRecords) {
  WriteRecords();
  testing::internal::CaptureStderr();
  const int status = RunReport({dir.Path("share"), "-o", dir.Path("report.html")});
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, kReportExitWritten) << said;
  EXPECT_NE(said.find("LINE-A-01/tamselwin-records.jsonl: 1 line(s) skipped, not JSON"), std::string::npos)
      << said;
  EXPECT_NE(said.find("LINE-A-02/tamselwin-records.jsonl: 1 line(s) skipped, not JSON"), std::string::npos)
      << said;
  EXPECT_NE(
      said.find("21 boards worked on (15 passed, 6 failed, yield 71.4%) from 3 file(s); 2 line(s) skipped"),
      std::string::npos)
      << said;

  const std::string dom = RenderedDom(dir.Path("report.html"));
  EXPECT_NE(dom.find("data-charts=\"6\" data-charts-rendered=\"6\" data-charts-done=\"true\""),
            std::string::npos)
      << dom.substr(0, 2000);
  EXPECT_NE(dom.find("<p id=\"script-errors\"></p>"), std::string::npos);
  for (const char* chart : {"yield", "causes", "board-time", "per-hour", "chips", "firmware"}) {
    const std::regex drawn(std::string("id=\"chart-") + chart + "\"[^>]*>.{0,400}<svg[^>]*class=\"marks\"");
    EXPECT_TRUE(std::regex_search(dom, drawn)) << chart;
  }
  for (const StationDay& day : kLine) {
    const std::string date = "2026-12-" + std::to_string(day.day);
    EXPECT_NE(dom.find("data-day=\"" + date + "\" data-station=\"" + day.station + "\" data-yield=\"" +
                       day.yield + "\""),
              std::string::npos)
        << day.station << " " << date;
    EXPECT_NE(dom.find("aria-label=\"day: " + date + "; yield (%): " + day.chartYield +
                       "; station: " + day.station + ";"),
              std::string::npos)
        << day.station << " " << date;
  }
  EXPECT_NE(dom.find("<td class=\"n\" data-yield=\"71.4\">71.4</td>"), std::string::npos);
  EXPECT_NE(dom.find("data-skipped-lines=\"2\""), std::string::npos);
}

}  // namespace
}  // namespace tamsel
