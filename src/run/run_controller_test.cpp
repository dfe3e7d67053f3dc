#include "run/run_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "platform/trace_capture.h"
#include "run/op_status.h"
#include "run/run_fixture.h"

namespace tamsel {
namespace {

TEST(RunController, TwoDevicesShowRunningThenPass) {
  RunFixture run(ControllersAtBuses(2));
  run.Run();
  using Status = std::pair<int, RecordedCell>;
  EXPECT_EQ(run.dialog.statusHistory,
            (std::vector<Status>{{0, {"Running...", CellKind::kPass}},
                                 {1, {"Running...", CellKind::kPass}},
                                 {0, {"Update SPI flash ROM pass.", CellKind::kPass}},
                                 {1, {"Update SPI flash ROM pass.", CellKind::kPass}}}));
  EXPECT_EQ(run.dialog.pumps, 4);
  EXPECT_EQ(run.dialog.progress,
            (std::vector<RecordedProgress>{{2, false, 0}, {2, false, 1}, {2, false, 2}}));
  EXPECT_EQ(run.dialog.events, (std::vector<std::string>{"disable", "enable"}));
  EXPECT_EQ(run.dialog.refreshModes, (std::vector<int>{kDevBoxesAfterScan}));
  EXPECT_TRUE(run.dialog.endResults.empty());
  EXPECT_TRUE(run.HistoryHas("Dev[1]::Update SPI Flash Pass!"));
  EXPECT_TRUE(run.work.Read("584upd.ini").find("update_qor_584_spi_flash_rom=1") != std::string::npos);
}

// Erase and update of three boards, the middle one's grant never coming, in
// turn and with two at once (one worker then takes a second board), with the
// plain and the fast protocol: the same cells, statuses, chips, history
// lines (as a multiset) and progress steps (as a multiset), every view call
// made on the dialog's thread. The station's modeled time keeps the model's
// bounds: the one configuration mechanism served every board's configuration
// requests one at a time; the plain protocol's one driver session served
// every request one at a time, so its boards hardly overlap; the fast
// protocol's sessions of their own let them. (The end-to-end test covers more
// boards and kinds of failure; this one stays small enough for the sanitizer
// builds.)
TEST(RunController, BoardsWorkedOnAtOnceEndAsInTurnWithEveryViewCallOnTheDialogThread) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(3);
  controllers[1].faults = "\"grant\": \"never\"";
  struct Outcome {
    std::map<std::pair<int, int>, RecordedCell> cells;
    std::vector<OpStatus> statuses;
    std::vector<std::string> history;
    std::vector<RecordedProgress> progress;
    uint64_t stationNs = 0;
    uint64_t busyNs = 0;    // every board's requests' latencies
    uint64_t configNs = 0;  // every board's configuration requests' latencies
    std::vector<std::vector<uint8_t>> flashes;
  };
  auto runWith = [&controllers](int jobs, bool fast) {
    RunFixture run(controllers, fast);
    run.state.options.jobs = jobs;
    run.state.m_pINI.erase_all_content_of_spi_flash_rom_only = 1;
    const uint64_t start = run.machine().StationNowNs();
    std::vector<sim::ControllerAccounting> before;
    for (std::size_t i = 0; i < 3; ++i) before.push_back(run.machine().Accounting(i));
    run.Run();
    EXPECT_EQ(run.dialog.callsFromOtherThreads, 0) << jobs;
    EXPECT_EQ(run.machine().OpenMappings(), 0u) << jobs;
    Outcome outcome;
    outcome.cells = run.dialog.cells;
    outcome.history = run.HistoryMessages();
    outcome.progress = run.dialog.progress;
    outcome.stationNs = run.machine().StationNowNs() - start;
    const uint32_t portNs = run.machine().Description().latency.portAccessNs;
    for (std::size_t i = 0; i < 3; ++i) {
      outcome.statuses.push_back(run.state.devices.slots[i].status);
      const std::span<uint8_t> flash = run.machine().FlashBytes(i);
      outcome.flashes.emplace_back(flash.begin(), flash.end());
      const sim::ControllerAccounting after = run.machine().Accounting(i);
      outcome.busyNs += after.busyNs - before[i].busyNs;
      outcome.configNs += (after.configRequests - before[i].configRequests) * portNs;
    }
    for (std::string& line : outcome.history) {  // a board's time rounds to ms from another start
      line = std::regex_replace(line, std::regex(R"(\d+ ms)"), "N ms");
      if (const std::size_t at = line.find(run.work.dir()); at != std::string::npos) {
        line.replace(at, run.work.dir().size(), "WORK");  // each run has its own directory
      }
    }
    std::sort(outcome.history.begin(), outcome.history.end());
    std::sort(outcome.progress.begin() + 1, outcome.progress.end(),
              [](const RecordedProgress& a, const RecordedProgress& b) { return a.position < b.position; });
    return outcome;
  };
  const Outcome inTurn = runWith(1, false);
  EXPECT_EQ(inTurn.statuses,
            (std::vector<OpStatus>{op_status::kUpdatePass, op_status::kGrantFail, op_status::kUpdatePass}));
  EXPECT_EQ(inTurn.stationNs, inTurn.busyNs) << "one board after another: every request in turn";
  const Outcome atOnce = runWith(2, false);
  const Outcome fastAtOnce = runWith(2, true);
  for (const Outcome* other : {&atOnce, &fastAtOnce}) {
    const bool fast = other == &fastAtOnce;
    SCOPED_TRACE(fast ? "fast protocol" : "plain protocol");
    EXPECT_EQ(other->statuses, inTurn.statuses);
    EXPECT_EQ(other->cells, inTurn.cells);
    EXPECT_EQ(other->history, inTurn.history);
    EXPECT_EQ(other->flashes, inTurn.flashes);
    ASSERT_EQ(other->progress.size(), inTurn.progress.size());
    for (std::size_t i = 0; i < other->progress.size(); ++i) {
      EXPECT_EQ(other->progress[i].position, inTurn.progress[i].position);
    }
    EXPECT_GE(other->stationNs, other->configNs) << "one configuration mechanism";
  }
  EXPECT_GE(atOnce.stationNs, atOnce.busyNs) << "one driver session serves one request at a time";
  EXPECT_LT(fastAtOnce.stationNs, inTurn.stationNs / 2) << "sessions of their own overlap";
}

// With the fast protocol, boards whose controllers drop to D3 once, in the
// erase's busy wait, the blank check, the programming and the read-back of
// the first attempt, are found out and end as verified passes: each chip
// holds what the same run without the drops leaves (the image with its own
// tables), and the cells and history say Pass. (One after another, so that
// each board's register accesses, and so the points, are the same in both
// runs.)
TEST(RunController, FastBoardsThatDropToD3EndVerifiedAndTheirRecordsSaySo) {
  constexpr std::size_t kBoards = 4;
  // Where each board drops, as a share of its register accesses in the run
  // without drops: the steps take about 38 %, 10 %, 42 % and 10 % of them.
  constexpr std::array<double, kBoards> kDropAt = {0.15, 0.42, 0.70, 0.95};
  struct Outcome {
    std::vector<std::vector<uint8_t>> flashes;
    std::vector<uint64_t> accesses;
  };
  auto runWith = [](const std::vector<uint64_t>& dropAfter) {
    std::vector<ControllerJson> controllers = ControllersAtBuses(kBoards);
    for (std::size_t i = 0; i < dropAfter.size(); ++i) {
      controllers[i].faults = "\"d3_after\": " + std::to_string(dropAfter[i]);
    }
    RunFixture run(controllers, true);
    run.Run();
    Outcome outcome;
    for (std::size_t i = 0; i < kBoards; ++i) {
      EXPECT_EQ(run.state.devices.slots[i].status, op_status::kUpdatePass) << i;
      EXPECT_TRUE(run.HistoryHas("Dev[" + std::to_string(i) + "]::Update SPI Flash Pass!")) << i;
      EXPECT_EQ(run.dialog.Cell(static_cast<int>(i), kStatusColumn).kind, CellKind::kPass) << i;
      const auto* chip = dynamic_cast<const sim::SpiNorChip*>(&run.machine().FlashChip(i));
      EXPECT_EQ(chip != nullptr ? chip->CommandCount(0xC7) : 0u, dropAfter.empty() ? 1u : 2u)
          << "board " << i << ": a drop fails one attempt";
      const std::span<uint8_t> flash = run.machine().FlashBytes(i);
      outcome.flashes.emplace_back(flash.begin(), flash.end());
      const sim::RegisterAccessCounts counts = run.machine().AccessCounts(i);
      outcome.accesses.push_back(counts.reads + counts.writes);
    }
    return outcome;
  };
  const Outcome clean = runWith({});
  std::vector<uint64_t> dropAfter;
  for (std::size_t i = 0; i < kBoards; ++i) {
    dropAfter.push_back(static_cast<uint64_t>(static_cast<double>(clean.accesses[i]) * kDropAt[i]));
  }
  const Outcome dropped = runWith(dropAfter);
  for (std::size_t i = 0; i < kBoards; ++i) {
    EXPECT_TRUE(dropped.flashes[i] == clean.flashes[i]) << "board " << i;
  }
}

TEST(RunController, SecondOfThreeFailingTurnsTheBarRed) {
  RunFixture run(WithFaultAt(3, 1, "\"program_fails\": true"));
  run.Run();
  EXPECT_EQ(run.dialog.progress,
            (std::vector<RecordedProgress>{{3, false, 0}, {3, false, 1}, {3, true, 2}, {3, true, 3}}));
  EXPECT_EQ(run.dialog.Cell(1, kStatusColumn), (RecordedCell{"Update SPI flash ROM fail.", CellKind::kFail}));
  EXPECT_EQ(run.dialog.Cell(2, kStatusColumn), (RecordedCell{"Update SPI flash ROM pass.", CellKind::kPass}));
  EXPECT_TRUE(run.HistoryHas("Error => Dev[1]::failed, 9"));
}

TEST(RunController, AControllerWhosePowerStateWalkNeverEndsFailsToOpenAndTheRunGoesOn) {
  const struct {
    const char* name;
    void (*breakFunction)(sim::PciFunction& function);
  } cases[] = {
      {"stopped answering", [](sim::PciFunction& f) { f.StopAnswering(); }},
      {"capability list loops", [](sim::PciFunction& f) { f.StoreConfigByte(0x51, 0x50); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture run(ControllersAtBuses(2));
    c.breakFunction(run.machine().ControllerFunction(0));
    run.Run();
    EXPECT_EQ(run.state.devices.slots[0].status, op_status::kInitControllerFail);
    EXPECT_EQ(run.dialog.Cell(0, kStatusColumn),
              (RecordedCell{"Init SPI controller fail.", CellKind::kFail}));
    EXPECT_EQ(run.state.devices.slots[1].status, op_status::kUpdatePass);
    EXPECT_EQ(run.machine().OpenMappings(), 0u);
  }
}

TEST(RunController, SelectedControllerOnBusZeroIsNotWorkedOn) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(1);
  controllers.insert(controllers.begin(), ControllerJson{});
  controllers[0].location = "00:05.0";
  RunFixture run(controllers);
  ASSERT_EQ(run.state.devices.uc584Host, 2);
  run.state.m_pINI.DEV[0] = 1;
  run.Run();
  EXPECT_EQ(run.state.devices.slots[0].status, op_status::kNoDeviceToOperate);
  EXPECT_EQ(run.dialog.Cell(0, kStatusColumn), (RecordedCell{"No device to operate.", CellKind::kFail}));
  EXPECT_FALSE(run.HistoryHas("Dev[0] Begin to do update"));
  EXPECT_EQ(run.dialog.progress.size(), 2u);  // the opening step and device 1's
}

TEST(RunController, NoOperationChosenCountsAFailureButShowsNoOperations) {
  RunFixture run(ControllersAtBuses(1));
  run.state.m_pINI.update_qor_584_spi_flash_rom = 0;
  run.Run();
  EXPECT_TRUE(run.HistoryHas("Error => Dev[0]::failed, 0"));
  EXPECT_EQ(run.dialog.Cell(0, kStatusColumn), (RecordedCell{"No operations.", CellKind::kWhite}));
  EXPECT_EQ(run.dialog.progress.back(), (RecordedProgress{1, true, 1}));
}

TEST(RunController, InvalidFileFailsEverySelectedDeviceWithoutWriting) {
  RunFixture run(ControllersAtBuses(2));
  run.work.Write("broken.rom", std::string(4096, '\x11'));
  SetFixedText(run.state.m_pINI.load_fw, run.work.Path("broken.rom"));
  run.Run();
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(run.dialog.Cell(row, kStatusColumn), (RecordedCell{"Not a valid ROM file.", CellKind::kFail}));
  }
  EXPECT_TRUE(run.HistoryHas("Check file fail."));
  EXPECT_FALSE(run.HistoryHas("Dev[0] Begin to do update"));
  EXPECT_EQ(run.dialog.progress[1], (RecordedProgress{2, true, 1}));
  EXPECT_EQ(run.state.boards, (BoardCounts{0, 2, 0}));  // each failed once, though tallied twice
}

TEST(RunController, EraseRunBlanksEveryChip) {
  RunFixture run(ControllersAtBuses(1));
  run.state.m_pINI.update_qor_584_spi_flash_rom = 0;
  run.state.m_pINI.erase_all_content_of_spi_flash_rom_only = 1;
  run.Run();
  EXPECT_EQ(run.dialog.Cell(0, kStatusColumn), (RecordedCell{"Erase SPI flash ROM pass.", CellKind::kPass}));
  EXPECT_TRUE(run.HistoryHas("Dev[0]::Erase SPI Flash Pass!"));
  EXPECT_FALSE(run.HistoryHas("Begin to check the file"));
  EXPECT_EQ(run.state.boards, (BoardCounts{1, 0, 0}));
}

TEST(RunController, SelectionFlagOtherThanOneIsWorkedOnButShowsNoOperations) {
  RunFixture run(ControllersAtBuses(1));
  run.state.m_pINI.DEV[0] = 2;
  run.Run();
  EXPECT_EQ(run.state.devices.slots[0].status, op_status::kUpdatePass);
  EXPECT_EQ(run.dialog.Cell(0, kStatusColumn), (RecordedCell{"No operations.", CellKind::kWhite}));
}

TEST(RunController, AutomaticRunWithOnePassIsASuccess) {
  RunFixture run(WithFaultAt(3, 0, "\"grant\": \"never\""));
  run.state.options.m_bAutoMode = true;
  run.Run();
  EXPECT_TRUE(run.HistoryHas("QOR584xFWUpgrade Success !"));
  EXPECT_EQ(run.work.Read("result.log"), "Pass\r\n");
  EXPECT_TRUE(run.dialog.warnings.empty());
  EXPECT_EQ(run.dialog.endResults, (std::vector<int>{kDialogCancel}));
  EXPECT_EQ(g_iOverallPass, 1);
  EXPECT_EQ(run.state.ending, RunEnding::kPassed);
  EXPECT_EQ(run.state.boards, (BoardCounts{2, 1, 0}));
}

TEST(RunController, AutomaticRunRefusedByTheRestrictionWarnsOfTheMismatch) {
  RunFixture run(ControllersAtBuses(2));
  run.state.options.m_bAutoMode = true;
  run.state.restriction.m_bLimitFWVer = 1;
  run.state.restriction.strLimitFWVer = "2412XX000002";
  run.Run();
  ASSERT_EQ(run.dialog.warnings.size(), 1u);
  EXPECT_EQ(run.dialog.warnings[0],
            "Warning! QOR584xFWUpgrade Mismatch! strLimitFWVer[2412XX000002], strFW[None]");
  EXPECT_EQ(run.work.Read("result.log"), "Fail\r\n");
  EXPECT_EQ(run.dialog.progress.size(), 1u);
  EXPECT_TRUE(run.HistoryHas("QOR584xFWUpgrade Fail() !"));
  EXPECT_EQ(run.state.ending, RunEnding::kFailed);
  EXPECT_EQ(run.state.boards, (BoardCounts{0, 0, 2}));  // refused, not failed
}

// The verdict is decided by the run; a result file that cannot be written
// changes nothing about it, and the failure is reported.
TEST(RunController, VerdictThatCannotBeWrittenStillDecidesTheEnding) {
  RunFixture run(ControllersAtBuses(1));
  run.state.options.m_bAutoMode = true;
  std::filesystem::create_directory(run.work.Path("result.log"));
  TraceCapture trace(1);
  run.Run();
  EXPECT_EQ(run.state.ending, RunEnding::kPassed);
  EXPECT_TRUE(trace.Contains("Cannot write \"Pass\" to " + run.work.Path("result.log") + ": "));
}

TEST(RunController, RestrictionTracesTheDifference) {
  RunFixture run(ControllersAtBuses(1));
  run.state.restriction.m_bLimitFWVer = 1;
  run.state.restriction.strLimitFWVer = "2506XX00BC00";
  TraceCapture trace(3);
  run.Run();
  EXPECT_TRUE(trace.Contains(":  FW Version is different [2506XX00BC00] [None]"));
  EXPECT_EQ(run.state.devices.slots[0].status, op_status::kNoDeviceToOperate);
}

}  // namespace
}  // namespace tamsel
