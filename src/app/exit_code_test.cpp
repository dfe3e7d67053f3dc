#include "app/exit_code.h"

#include <gtest/gtest.h>

#include "files/records_file.h"
#include "files/records_in_file.h"
#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

// 0 only when every device worked on passed; 3 when the verdict says Pass
// beside a failure; 2 for everything else, an operator's OK included.
TEST(ExitCode, IsStrictAboutEveryDeviceWorkedOn) {
  const struct {
    const char* name;
    RunEnding ending;
    BoardCounts boards;
    int exitCode;
  } cases[] = {
      {"all passed", RunEnding::kPassed, {2, 0, 0}, 0},
      {"one of two failed", RunEnding::kPassed, {1, 1, 0}, 3},
      {"one refused by /L, the other passed", RunEnding::kPassed, {1, 0, 1}, 0},
      {"every device failed", RunEnding::kFailed, {0, 2, 0}, 2},
      {"every device refused by /L", RunEnding::kFailed, {0, 0, 2}, 2},
      {"OK in the window without a run", RunEnding::kAccepted, {}, 2},
      {"ended before any decision", RunEnding::kUndecided, {}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitCodeForEnding(c.ending, c.boards), c.exitCode) << c.name;
  }
}

// The program's runs wait for its exit code; as it ends, each run's record
// is appended carrying it, the code start-up asked for when there is one.
TEST(ExitCode, AtTheProgramsEndEveryRunRecordIsAppendedWithIt) {
  const struct {
    const char* name;
    std::optional<int> requested;
    int exitCode;
  } cases[] = {
      {"decided by the ending", std::nullopt, kExitPassWithFailures},
      {"asked for", 7, 7},
  };
  for (const auto& c : cases) {
    ScratchDirectory work;
    ProductionState state;
    state.m_szStartDir = work.dir();
    state.ending = RunEnding::kPassed;
    state.boards = BoardCounts{1, 1, 0};
    for (const char* id : {"first", "second"}) {
      RunRecord run;
      run.run = RunContext{id, "LINE-PC-07", "2.0.5.1", false, {}};
      run.started = run.ended = LocalDateTime{2026, 12, 10, 9, 5, 7, 0, 60};
      state.runRecords.push_back(run);
    }
    EXPECT_EQ(ExitCodeAtProgramEnd(state, c.requested), c.exitCode) << c.name;
    EXPECT_TRUE(state.runRecords.empty()) << c.name;
    const RecordsInFile records = ReadRecordsFile(RecordsFilePath(work.dir()));
    ASSERT_EQ(records.runs.size(), 2u) << c.name;
    EXPECT_EQ(records.runs[0].run.runId, "first") << c.name;
    EXPECT_EQ(records.runs[1].run.runId, "second") << c.name;
    for (const RunRecord& run : records.runs) EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
  }
}

}  // namespace
}  // namespace tamsel
