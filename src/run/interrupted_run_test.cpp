// Runs interrupted by the operator (Ctrl+C, SIGTERM), and runs the system
// ends under them (a closing console): no board is left half-written by the
// program, and the records say which boards were worked on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/interrupt_request.h"
#include "platform/trace_capture.h"
#include "run/op_status.h"
#include "run/run_fixture.h"

namespace tamsel {
namespace {

// An interrupt while the first board shows "Running...": that board is
// finished whole, no further board is started, and each board's chip,
// status, cell and log line agree: updated and "Pass", or untouched, "No
// operations." and "None". In turn exactly the first board is worked on;
// with two at once the second worker may have taken a board before the
// interrupt, but at most two are.
TEST(InterruptedRunAtOnce, FinishesTheBoardsInFlightAndStartsNoOther) {
  constexpr std::size_t kBoards = 4;
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    RunFixture run(ControllersAtBuses(kBoards));
    run.state.options.jobs = jobs;
    run.dialog.onStatus = [](int row, const std::string& text) {
      if (row == 0 && text == "Running...") RequestInterrupt();
    };
    std::vector<std::vector<uint8_t>> before;
    for (std::size_t i = 0; i < kBoards; ++i) before.push_back(run.Flash(i));
    TraceCapture trace(1);
    run.Run();

    std::size_t untouched = 0;
    const std::vector<std::string> logged = run.LoggedUpdates();
    ASSERT_EQ(logged.size(), kBoards);
    for (std::size_t i = 0; i < kBoards; ++i) {
      const int row = static_cast<int>(i);
      if (run.Flash(i) == before[i]) {
        ++untouched;
        EXPECT_EQ(run.state.devices.slots[i].status, op_status::kNoOperations) << i;
        EXPECT_EQ(run.dialog.Cell(row, kStatusColumn), (RecordedCell{"No operations.", CellKind::kWhite}))
            << i;
        EXPECT_EQ(logged[i], "None") << i;
      } else {
        EXPECT_EQ(run.state.devices.slots[i].status, op_status::kUpdatePass) << i;
        EXPECT_EQ(logged[i], "Pass") << i;
      }
    }
    EXPECT_NE(run.Flash(0), before[0]) << "the board in flight is finished";
    EXPECT_GE(untouched, jobs == 1 ? kBoards - 1 : kBoards - 2);
    const std::string told =
        "Interrupted: " + std::to_string(untouched) + " of 4 boards were not started and left unflashed:";
    EXPECT_TRUE(trace.Contains(told)) << told;
    EXPECT_EQ(run.state.ending, RunEnding::kInterrupted);
    EXPECT_EQ(run.machine().OpenMappings(), 0u);
  }
}

// An interrupt once every board was started changes nothing: the run ends
// as it would have, and the ending is its verdict's.
TEST(InterruptedRun, AfterTheLastBoardStartedEndsWithItsVerdict) {
  RunFixture run(ControllersAtBuses(2));
  run.state.options.m_bAutoMode = true;
  run.dialog.onStatus = [](int row, const std::string& text) {
    if (row == 1 && text == "Running...") RequestInterrupt();
  };
  run.Run();
  EXPECT_EQ(run.LoggedUpdates(), (std::vector<std::string>{"Pass", "Pass"}));
  EXPECT_EQ(run.state.ending, RunEnding::kPassed);
  EXPECT_EQ(run.work.Read("result.log"), "Pass\r\n");
}

// The system ends the process while the second of three boards is in
// flight (a closing console): the closing action writes the production log
// as the run stands (the first passed, the second failed, as its chip may
// hold part of an image, the third not started), "Fail" in result.log, and
// names the boards; the run's own end (here the process lives on) adds no
// second set of lines.
TEST(ClosingConsole, WritesTheRecordsOfTheRunAsItStands) {
  RunFixture run(ControllersAtBuses(3));
  std::vector<std::string> loggedAtClosing;
  std::string resultAtClosing;
  run.dialog.onStatus = [&](int row, const std::string& text) {
    if (row == 1 && text == "Running...") {
      ConsoleClosing();
      loggedAtClosing = run.LoggedUpdates();
      resultAtClosing = run.work.Read("result.log");
    }
  };
  TraceCapture trace(1);
  run.Run();
  EXPECT_EQ(loggedAtClosing, (std::vector<std::string>{"Pass", "Fail", "None"}));
  EXPECT_EQ(resultAtClosing, "Fail\r\n");
  const std::string told =
      "The system is ending TamselWin (console closed, log-off or shut-down) during the run. Left "
      "unfinished, "
      "their chips may hold part of an image: Dev[1]. Not started: Dev[2]. The production log records every "
      "board as far as it got; result.log says Fail.";
  EXPECT_TRUE(trace.Contains(told));
  EXPECT_TRUE(run.HistoryHas(told));
  EXPECT_EQ(run.LoggedUpdates(), loggedAtClosing);
}

}  // namespace
}  // namespace tamsel
