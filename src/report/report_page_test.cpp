/*
 * Tests the report page: the yield percentage text, escaping of text taken from records so it can
 * neither end a script nor add markup, and the plain tables of day-and-station yields, failed
 * boards and skipped lines. Each test fills a YieldSummary by encoding test records and decoding
 * them again, the way lines of a file arrive, then searches the page text.
 */
#include "report/report_page.h"

#include <gtest/gtest.h>

#include "report/test_records.h"

namespace tamsel {
namespace {

// Short scripts in place of the charting libraries; the third holds a literal closing script tag
// so the test can check that library text gets escaped too.
const ChartScripts kStandIns{"/*vega*/", "/*vega-lite*/", "var s = '</script>'; /*vega-embed*/"};

// Counts non-overlapping matches by resuming each search just past the previous match, so "aaaa"
// holds "aa" twice, not three times.
std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
    ++count;
  }
  return count;
}

// Boards with outcome none are no argument here: 191 of 200 gives 0.955 as "95.5", 2 of 3 rounds
// to "66.7", and nothing worked on gives an empty string rather than a number.
TEST(ReportPage, YieldIsPassedOverPassedAndFailedWithOneDecimal) {
  EXPECT_EQ(YieldPercent(191, 9), "95.5");
  EXPECT_EQ(YieldPercent(2, 1), "66.7");
  EXPECT_EQ(YieldPercent(0, 3), "0.0");
  EXPECT_EQ(YieldPercent(5, 0), "100.0");
  EXPECT_EQ(YieldPercent(0, 0), "");
}

// Text from the records (a station name, a status message) never ends a
// script or makes markup: a page made from a hostile file stays one page.
TEST(ReportPage, TextFromTheRecordsCannotBreakOutOfThePage) {
  YieldSummary summary;
  summary.BeginInput("<b>a.jsonl</b>");
  BoardRecord board = TestBoard("</script><script>alert(1)</script>", 10, 0, 9, "r1");
  board.statusMessage = "<img src=x>";
  summary.Add(DecodeRecord(EncodeRecord(board)), 1);
  const std::string page = ReportPage(summary, kStandIns, PageFacts{"now", "2.0.5.1"});
  // The page's own five script elements, no more.
  EXPECT_EQ(Occurrences(page, "<script>"), 5u);
  // Closing tags match the page's own five, so the closing tag inside the station name did not
  // reach the page raw.
  EXPECT_EQ(Occurrences(page, "</script>"), 5u);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>a.jsonl"), std::string::npos);
  // In the HTML tables the station name is entity-escaped.
  EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("\\u003c/script>\\u003cscript>alert(1)"), std::string::npos);  // in the charts' data
  EXPECT_NE(page.find("var s = '<\\/script>';"), std::string::npos);                 // in a library script
}

TEST(ReportPage, TablesHoldTheYieldsTheFailedBoardsAndTheSkippedInput) {
  YieldSummary summary;
  summary.BeginInput("a.jsonl");
  summary.Add(DecodeRecord(EncodeRecord(TestBoard("S1", 10, 0, 10, "r1"))), 1);
  summary.Add(DecodeRecord(EncodeRecord(TestBoard("S1", 10, 1, 2, "r1"))), 2);
  summary.Add(DecodeRecord(EncodeRecord(TestBoard("S1", 10, 2, 10, "r1"))), 3);
  summary.Add(DecodeRecord("{\"cut"), 4);
  const std::string page = ReportPage(summary, kStandIns, PageFacts{"now", "2.0.5.1"});
  // Slots 0 and 2 pass and slot 1 fails with status 2, so day 10 at S1 shows 2 passed, 1 failed,
  // and 2 of 3 as 66.7.
  EXPECT_NE(
      page.find("<tr data-day=\"2026-12-10\" data-station=\"S1\" data-yield=\"66.7\"><td>2026-12-10</td>"
                "<td>S1</td><td class=\"n\">2</td><td class=\"n\">1</td><td class=\"n\">66.7</td>"),
      std::string::npos);
  // The failed board's row: its end time, slot 1, location "04:00.0" from bus 3 plus slot 1, the
  // status message, and the run identifier.
  EXPECT_NE(
      page.find("<td>2026-12-10T09:15:11.000+01:00</td><td>S1</td><td class=\"n\">1</td><td>04:00.0</td>"
                "<td>2 Get SPI control Grant fail.</td><td>r1</td>"),
      std::string::npos);
  EXPECT_NE(page.find("data-skipped-lines=\"1\""), std::string::npos);
  EXPECT_NE(page.find("1 line(s) skipped, not JSON (a truncated or garbled line) (line 4;"),
            std::string::npos);
  EXPECT_NE(page.find("<strong>1 line(s) held no readable record"), std::string::npos);
}

}  // namespace
}  // namespace tamsel
