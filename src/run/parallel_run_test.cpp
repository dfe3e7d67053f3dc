// The parallel station (/J:n): a worker that cannot be started, an error
// that escapes one board, the configuration turn given back wherever a
// thread stops touching the hardware, the bar, the console progress and the
// trace lines of the workers.
#include "run/parallel_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <new>
#include <regex>
#include <thread>

#include "hw/hardware_operations.h"
#include "platform/thread_label.h"
#include "platform/trace_capture.h"
#include "run/op_status.h"
#include "run/run_fixture.h"

namespace tamsel {
namespace {

// A history clock that throws std::bad_alloc once, on the first history
// line written on board `label`'s behalf.
class ThrowingClock final : public LocalClock {
 public:
  explicit ThrowingClock(std::string label) : label_(std::move(label)) {}
  LocalDateTime Now() override {
    if (ThreadLabel() == label_ && !thrown_.exchange(true)) throw std::bad_alloc();
    return LocalDateTime{2026, 12, 10, 9, 5, 7, 0};
  }

 private:
  std::string label_;
  std::atomic<bool> thrown_{false};
};

// An error that escapes one board's work fails that board (before its
// hardware work here: its chip stays as it was) and nothing else: the run
// goes on and ends with its records, in turn and at once alike.
TEST(BoardsAtOnce, AnErrorEscapingOneBoardFailsThatBoardOnly) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    RunFixture run(ControllersAtBuses(2));
    run.state.options.jobs = jobs;
    ThrowingClock clock("Dev[1]");
    History().SetClock(&clock);
    const std::vector<uint8_t> before = run.Flash(1);
    TraceCapture trace(1);
    run.Run();
    EXPECT_EQ(run.state.devices.slots[0].status, op_status::kUpdatePass);
    EXPECT_EQ(run.state.devices.slots[1].status, op_status::kUpdateFail);
    EXPECT_EQ(run.dialog.Cell(1, kStatusColumn),
              (RecordedCell{"Update SPI flash ROM fail.", CellKind::kFail}));
    EXPECT_EQ(run.Flash(1), before);
    EXPECT_TRUE(run.HistoryHas("Error => Dev[1]::failed, 9"));
    EXPECT_TRUE(
        trace.Contains("Dev[1]: the work on the board ended with an error (std::bad_alloc); it counts "
                       "as failed with status 9"));
    EXPECT_EQ(run.LoggedUpdates(), (std::vector<std::string>{"Pass", "Fail"}));
    EXPECT_EQ(run.dialog.callsFromOtherThreads, 0);
    EXPECT_EQ(run.machine().OpenMappings(), 0u);
  }
}

// A station that refuses some worker threads (a process limit): the run
// goes on with the workers that started, or works the boards in turn when
// none did, and says so; every board is flashed as it would have been.
TEST(BoardsAtOnce, WorkersTheSystemRefusesLeaveTheBoardsToThoseThatStarted) {
  const struct {
    int threads;
    const char* told;
  } cases[] = {
      {0, "Cannot start worker 1 of 2 ("},
      {1, "Cannot start worker 2 of 2 ("},
  };
  const char* const outcomes[] = {"the boards are worked on in turn", "the run goes on with 1"};
  for (std::size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(cases[c].threads);
    RunFixture run(WithHostThreads(MachineJson(ControllersAtBuses(2)), cases[c].threads));
    run.state.options.jobs = 2;
    TraceCapture trace(1);
    run.Run();
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(run.state.devices.slots[i].status, op_status::kUpdatePass) << i;
    }
    EXPECT_TRUE(trace.Contains(cases[c].told));
    EXPECT_TRUE(trace.Contains(outcomes[c]));
    EXPECT_EQ(run.LoggedUpdates(), (std::vector<std::string>{"Pass", "Pass"}));
    EXPECT_EQ(run.dialog.progress.back(), (RecordedProgress{2, false, 2}));
    EXPECT_EQ(run.dialog.callsFromOtherThreads, 0);
  }
}

// A queued call that touches the hardware on the dialog's thread takes the
// configuration turn there; the dialog loop gives it back, or every worker
// would wait for it for ever (this test would never end).
TEST(BoardsAtOnce, TheDialogThreadGivesBackATurnAQueuedCallTook) {
  RunFixture run(ControllersAtBuses(2));
  run.state.options.jobs = 2;
  run.dialog.onStatus = [](int, const std::string& text) {
    if (text == "Running...") PciReadConfigByte(3, 0, 0, 0);
  };
  run.Run();
  EXPECT_EQ(run.LoggedUpdates(), (std::vector<std::string>{"Pass", "Pass"}));
}

// A history clock that, whenever a board's worker writes a history line,
// lets another thread try a configuration access: it must get its turn
// while the worker writes (the records directory may be a slow share).
class TurnProbingClock final : public LocalClock {
 public:
  LocalDateTime Now() override {
    if (ThreadLabel().starts_with("Dev[")) Probe();
    return LocalDateTime{2026, 12, 10, 9, 5, 7, 0};
  }
  ~TurnProbingClock() override {
    for (std::thread& probe : probes_) probe.join();
  }
  int refused() const { return refused_.load(); }

 private:
  void Probe() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> accessed = done->get_future();
    {
      const std::lock_guard<std::mutex> guard(lock_);
      probes_.emplace_back([done] {
        PciReadConfigByte(0, 0, 0, 0);
        LeaveConfigAccessTurn();
        done->set_value();
      });
    }
    // Waited out only when the worker keeps its turn: the access then comes
    // once the worker moves on.
    if (accessed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) ++refused_;
  }

  std::mutex lock_;
  std::vector<std::thread> probes_;
  std::atomic<int> refused_{0};
};

TEST(BoardsAtOnce, AWorkerWritingItsHistoryLeavesTheConfigurationTurnToTheOthers) {
  TurnProbingClock clock;
  {
    RunFixture run(ControllersAtBuses(2));
    run.state.options.jobs = 2;
    History().SetClock(&clock);
    run.Run();
    EXPECT_EQ(run.LoggedUpdates(), (std::vector<std::string>{"Pass", "Pass"}));
  }
  EXPECT_EQ(clock.refused(), 0);
}

// The bar ends where the run in turn ends whichever board finishes last
// (here board 2, whose chip is too small for the image, finishes first).
TEST(BoardsAtOnce, TheBarStepsByTheBoardsFinishedAndEndsWhereTheRunInTurnEnds) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(3);
  controllers[2].jedec = "EF 30 11";  // W25X10CL, 128 KiB
  RunFixture run(controllers);
  run.state.options.jobs = 3;
  run.Run();
  ASSERT_EQ(run.state.devices.slots[2].status, op_status::kCapacityTooSmall);
  std::vector<int> positions;
  for (const RecordedProgress& step : run.dialog.progress) positions.push_back(step.position);
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3}));
}

// Under /CMD each progress text is one write on the history's echo, so no
// history line lands inside it: every "\r" there begins a whole "N%...",
// and the rest are whole history lines (a message that ends with a line
// feed is followed there by an empty line).
TEST(BoardsAtOnce, ConsoleProgressSharesTheHistoryEchoWholeTexts) {
  RunFixture run(ControllersAtBuses(1));
  run.state.options.jobs = 2;
  run.state.options.m_bCmdMode = true;
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  History().SetEcho(echo);
  run.Run();
  History().SetEcho(nullptr);
  std::rewind(echo);
  std::string text;
  for (int c = std::fgetc(echo); c != EOF; c = std::fgetc(echo)) text.push_back(static_cast<char>(c));
  std::fclose(echo);
  EXPECT_NE(text.find("\r100%..."), std::string::npos);
  const std::regex piece(R"(\r\d+%\.\.\.|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^\r\n]*\n\n?)");
  EXPECT_TRUE(std::regex_replace(text, piece, "").empty()) << text;
}

// Under /J:n a worker's trace lines begin with its board's name; the run in
// turn writes them as they are.
TEST(BoardsAtOnce, AWorkersTraceLinesNameItsBoard) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    RunFixture run(ControllersAtBuses(2));
    run.state.options.jobs = jobs;
    TraceCapture trace(3);
    run.Run();
    int boardLines = 0;
    for (const std::string& line : trace.lines()) {
      std::smatch begin;
      if (!std::regex_search(line, begin,
                             std::regex(R"(CTamselDlg::OnBnClickedButtonStart:\d+: (Dev\[\d\]) Begin)")))
        continue;
      ++boardLines;
      EXPECT_EQ(line.starts_with("MSG::" + begin[1].str() + " "), jobs > 1) << line;
    }
    EXPECT_EQ(boardLines, 2);
    for (const std::string& line : trace.lines()) {
      if (line.find("QOR7740UpdateSpiFlashRom:") != std::string::npos) {
        EXPECT_EQ(std::regex_search(line, std::regex(R"(^MSG::Dev\[\d\] )")), jobs > 1) << line;
      }
    }
  }
}

}  // namespace
}  // namespace tamsel
