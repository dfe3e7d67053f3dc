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
// turn and with two at once (one worker then takes a second board): the same
// cells, statuses, chips, history lines (as a multiset) and progress steps
// (as a multiset), every view call made on the dialog's thread, and the
// boards worked on at once overlap in modeled time. (The end-to-end test
// covers more boards and kinds of failure; this one stays small enough for
// the sanitizer builds.)
TEST(RunController, BoardsWorkedOnAtOnceEndAsInTurnWithEveryViewCallOnTheDialogThread) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(3);
  controllers[1].faults = "\"grant\": \"never\"";
  struct Outcome {
    std::map<std::pair<int, int>, RecordedCell> cells;
    std::vector<OpStatus> statuses;
    std::vector<std::string> history;
    std::vector<RecordedProgress> progress;
    uint64_t stationNs = 0;
    std::vector<std::vector<uint8_t>> flashes;
  };
  auto runWith = [&controllers](int jobs) {
    RunFixture run(controllers);
    run.state.options.jobs = jobs;
    run.state.m_pINI.erase_all_content_of_spi_flash_rom_only = 1;
    const uint64_t start = run.machine().StationNowNs();
    run.Run();
    EXPECT_EQ(run.dialog.callsFromOtherThreads, 0) << jobs;
    EXPECT_EQ(run.machine().OpenMappings(), 0u) << jobs;
    Outcome outcome{run.dialog.cells,
                    {},
                    run.HistoryMessages(),
                    run.dialog.progress,
                    run.machine().StationNowNs() - start,
                    {}};
    for (std::size_t i = 0; i < 3; ++i) {
      outcome.statuses.push_back(run.state.devices.slots[i].status);
      const std::span<uint8_t> flash = run.machine().FlashBytes(i);
      outcome.flashes.emplace_back(flash.begin(), flash.end());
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
  const Outcome inTurn = runWith(1);
  const Outcome atOnce = runWith(2);
  EXPECT_EQ(inTurn.statuses,
            (std::vector<OpStatus>{op_status::kUpdatePass, op_status::kGrantFail, op_status::kUpdatePass}));
  EXPECT_EQ(atOnce.statuses, inTurn.statuses);
  EXPECT_EQ(atOnce.cells, inTurn.cells);
  EXPECT_EQ(atOnce.history, inTurn.history);
  EXPECT_EQ(atOnce.flashes, inTurn.flashes);
  ASSERT_EQ(atOnce.progress.size(), inTurn.progress.size());
  for (std::size_t i = 0; i < atOnce.progress.size(); ++i) {
    EXPECT_EQ(atOnce.progress[i].position, inTurn.progress[i].position);
  }
  EXPECT_LT(atOnce.stationNs, inTurn.stationNs * 3 / 4);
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
