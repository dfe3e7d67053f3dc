/*
 * Tests the summary: counts per day and station, with boards not worked on kept out of the work
 * charts; records in two copies of one file counted once; skipped lines grouped by reason with
 * their first line numbers; and time bins taken from modeled or real time. The fixture encodes
 * each record and decodes it back, numbering lines from 1.
 */
#include "report/yield_summary.h"

#include <gtest/gtest.h>

#include "report/test_records.h"

namespace tamsel {
namespace {

class YieldSummaryTest : public testing::Test {
 protected:
  // Each record takes the path a line of a file takes, under the next line number.
  void Add(const BoardRecord& board) { summary.Add(DecodeRecord(EncodeRecord(board)), ++line); }
  void Add(const RunRecord& run) { summary.Add(DecodeRecord(EncodeRecord(run)), ++line); }

  YieldSummary summary;
  uint64_t line = 0;
};

TEST_F(YieldSummaryTest, YieldPerDayAndStationLeavesBoardsNotWorkedOnOut) {
  summary.BeginInput("a.jsonl");
  Add(TestBoard("S1", 10, 0, 10, "r1"));
  Add(TestBoard("S1", 10, 1, 9, "r1"));
  Add(TestBoard("S1", 10, 2, 17, "r1"));  // refused by the version restriction
  Add(TestRun("S1", "r1"));
  Add(TestBoard("S2", 10, 0, 10, "r2"));
  Add(TestBoard("S1", 11, 0, 10, "r3"));
  const auto counts = [this](const char* day, const char* station) {
    const OutcomeCounts& c = summary.byDayAndStation.at({day, station});
    return std::vector<uint64_t>{c.passed, c.failed, c.none};
  };
  // Day 10 at S1 holds status 10 (pass), 9 (fail) and 17 (none), hence 1, 1, 1.
  EXPECT_EQ(counts("2026-12-10", "S1"), (std::vector<uint64_t>{1, 1, 1}));
  EXPECT_EQ(counts("2026-12-10", "S2"), (std::vector<uint64_t>{1, 0, 0}));
  EXPECT_EQ(counts("2026-12-11", "S1"), (std::vector<uint64_t>{1, 0, 0}));
  EXPECT_EQ(summary.totals.passed, 3u);
  EXPECT_EQ(summary.totals.failed, 1u);
  EXPECT_EQ(summary.totals.none, 1u);
  // Only r1 has a run record; the runs of the other boards are not counted.
  EXPECT_EQ(summary.runs, 1u);
  // All three day-10 boards at S1 started in hour 09, the refused one included.
  EXPECT_EQ((summary.boardsPerHour.at({"2026-12-10T09", "S1"})), 3u);
  // The refused board did no work: it is in no chart of the work.
  EXPECT_EQ(summary.chips.at("W25X40CL"), 4u);
  EXPECT_EQ((summary.failureCauses.at({9, "Update SPI flash ROM fail."})), 1u);
  ASSERT_EQ(summary.failedBoards.size(), 1u);
  EXPECT_EQ(summary.failedBoards[0].station, "S1");
  EXPECT_EQ(summary.failedBoards[0].location, "04:00.0");
  EXPECT_EQ(summary.failedBoards[0].ended, "2026-12-10T09:15:11.000+01:00");
}

// A station's file copied twice to the shared folder: each record counts once.
TEST_F(YieldSummaryTest, RecordsSeenTwiceCountOnce) {
  for (const char* copy : {"monday/a.jsonl", "tuesday/a.jsonl"}) {
    summary.BeginInput(copy);
    Add(TestBoard("S1", 10, 0, 10, "r1"));
    Add(TestBoard("S1", 10, 1, 2, "r1"));
    Add(TestRun("S1", "r1"));
  }
  // Added after the second BeginInput, this board belongs to the second copy, making that input's
  // records 4 and the passes 2.
  Add(TestBoard("S1", 10, 1, 10, "r2"));  // another run's slot 1 is another board
  EXPECT_EQ(summary.totals.passed, 2u);
  EXPECT_EQ(summary.totals.failed, 1u);
  EXPECT_EQ(summary.runs, 1u);
  EXPECT_EQ(summary.inputs()[0].duplicates, 0u);
  // Every line of the second copy is a duplicate.
  EXPECT_EQ(summary.inputs()[1].duplicates, 3u);
  EXPECT_EQ(summary.inputs()[1].records, 4u);
}

TEST_F(YieldSummaryTest, LinesWithoutARecordAreCountedByReasonWithTheirLineNumbers) {
  summary.BeginInput("a.jsonl");
  for (int i = 1; i <= 7; ++i) {
    // Seven cut-off lines at 10 to 70, of which only the first five line numbers are kept.
    summary.Add(DecodeRecord("{\"record\":\"board\",\"sch"), static_cast<uint64_t>(i) * 10);
  }
  // A readable line with a later schema number is a reason of its own, with its own detail.
  summary.Add(DecodeRecord(R"({"record":"board","schema":9})"), 99);
  summary.BeginInput("b.jsonl");
  // The unreadable file counts as an input but adds no skipped lines.
  summary.InputUnreadable("Permission denied (error 13)");
  EXPECT_EQ(summary.skippedLines(), 8u);
  EXPECT_EQ(summary.unreadableInputs(), 1u);
  const SkippedLines& cut = summary.inputs()[0].skipped.at("not JSON (a truncated or garbled line)");
  EXPECT_EQ(cut.count, 7u);
  EXPECT_EQ(cut.firstLines, (std::vector<uint64_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(summary.inputs()[0].skipped.at("a later schema version").firstDetail,
            "schema 9, this program reads 1");
  EXPECT_EQ(summary.totals.passed + summary.totals.failed, 0u);
}

TEST_F(YieldSummaryTest, TimePerBoardIsModeledOnTheSimulatorAndRealElsewhere) {
  Add(TestBoard("sim", 10, 0, 10, "r1", 10700));         // 10.7 s modeled: bin 21 (10.5 s)
  Add(TestBoard("real", 10, 0, 9, "r2", std::nullopt));  // 0.7 s real: bin 1 (0.5 s)
  EXPECT_EQ((summary.timeBins.at({21, "pass"})), 1u);
  EXPECT_EQ((summary.timeBins.at({1, "fail"})), 1u);
  EXPECT_TRUE(summary.modeledTimes);
  EXPECT_TRUE(summary.realTimes);
  // Both boards count their version from before; only the passing one has a version after.
  EXPECT_EQ((summary.firmware.at({"241224000002", "before"})), 2u);
  EXPECT_EQ((summary.firmware.at({"25061300BC00", "after"})), 1u);
}

}  // namespace
}  // namespace tamsel
