#include "app/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/command_line.h"
#include "app/start_up_fixture.h"
#include "files/history_log.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/trace.h"
#include "platform/trace_capture.h"
#include "run/op_status.h"
#include "sim/test_machine.h"

namespace tamsel {
namespace {

TEST_F(StartUp, OptionsAreTakenOutOfTheCommandLineInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    bool silent;
    int level;
    const char* limit;
    const char* checkValue;
  };
  const Case cases[] = {
      {{"/l", "1.0", "/C:1234"}, false, 0, "1.0", "1234"},
      {{"/s", "/dbg:3"}, true, 3, "", ""},
      {{"/DBG", "3", "/L"}, false, 0, "3", ""},
      {{"/L", "my_ver", "/DBG:A"}, false, 10, "MYVER", ""},
      {{"/L", "1.2b", "/S", "/X"}, true, 0, "1.2B  /X", ""},
  };
  for (const Case& c : cases) {
    ProductionState fresh;
    RecordingStartUpDialog recorder;
    g_nDebugLevel = 0;
    RunStartUp(c.arguments, fresh, recorder);
    EXPECT_EQ(fresh.options.m_bSilent, c.silent) << c.arguments[0];
    EXPECT_EQ(recorder.hidden, c.silent) << c.arguments[0];
    EXPECT_EQ(recorder.busyNotice, !c.silent) << c.arguments[0];
    EXPECT_EQ(g_nDebugLevel, c.level) << c.arguments[0];
    EXPECT_EQ(fresh.restriction.strLimitFWVer, c.limit) << c.arguments[0];
    EXPECT_EQ(fresh.restriction.m_bLimitFWVer, c.limit[0] != '\0' ? 1 : 0) << c.arguments[0];
    EXPECT_EQ(fresh.options.m_strCheckFWVer, c.checkValue) << c.arguments[0];
    EXPECT_TRUE(fresh.options.m_bAutoMode);
    EXPECT_EQ(fresh.firmware.iCheckFwStatus, 16u);
  }
}

TEST_F(StartUp, UsageEndsBeforeAnythingIsDone) {
  RunStartUp({"/O", "/?"}, state, dialog);
  EXPECT_EQ(dialog.exitCode, kExitUsageShown);
  ASSERT_EQ(dialog.messages.size(), 1u);
  EXPECT_EQ(dialog.messages[0], kUsageText);
  EXPECT_FALSE(dialog.busyNotice);
  EXPECT_TRUE(WorkDirectoryEmpty());
  EXPECT_EQ(dialog.title, kWindowTitle);
}

TEST_F(StartUp, DriverThatCannotLoadEndsThroughCancelWhenNobodyCanSee) {
  for (const bool operatorPresent : {false, true}) {
    ProductionState fresh;
    RecordingStartUpDialog recorder;
    recorder.operatorPresent = operatorPresent;
    RunStartUp({}, fresh, recorder);
    EXPECT_EQ(recorder.messages,
              std::vector<std::string>{"LoadQorIODriver Error !!\r\nno hardware is bound"});
    EXPECT_EQ(recorder.cancelled, !operatorPresent);
    EXPECT_EQ(recorder.exitCode, -1);
  }
}

// The simulated machine's own fault is what the operator and the error trace are told.
TEST_F(StartUp, TheReasonTheDriverCannotLoadIsShownAndTraced) {
  sim::TestMachineSetup setup;
  setup.machineJson = R"({"controllers": [ {"location": )";
  setup.loadDriver = false;
  const sim::TestMachine machine(setup);
  ASSERT_NE(machine.error(), "");
  const TraceCapture trace(1);
  RunStartUp({"/s"}, state, dialog);
  const std::string reason = "cannot start the service QORIO: " + machine.error();
  EXPECT_EQ(dialog.messages, std::vector<std::string>{"LoadQorIODriver Error !!\r\n" + reason});
  EXPECT_TRUE(trace.Contains("ERR::CTamselDlg::OnInitDialog:"));
  EXPECT_TRUE(trace.Contains("LoadQorIODriver Error !! " + reason));
  EXPECT_TRUE(dialog.cancelled);
}

TEST_F(StartUp, RestrictionWithoutVersionQuits) {
  RunStartUp({"/l", "/s"}, state, dialog);
  EXPECT_EQ(dialog.messages, std::vector<std::string>{"Please Input FW Version!!\r\n"});
  EXPECT_EQ(dialog.exitCode, kExitQuitRequested);
}

// /J:n and /FAST are read anywhere, in any case, and taken out before /L
// takes its version; without them the run works on one device at a time,
// with the plain protocol.
TEST_F(StartUp, JobCountAndFastAreTakenOutBeforeTheRestrictionTakesItsVersion) {
  struct Case {
    std::vector<std::string> arguments;
    int jobs;
    bool fast;
    const char* limit;
  };
  const Case cases[] = {
      {{"/L", "1.2"}, 1, false, "1.2"},           {{"/j:4", "/L", "1.2"}, 4, false, "1.2"},
      {{"/L", "1.2", "/J:16"}, 16, false, "1.2"}, {{"/L", "/J:1", "1.2"}, 1, false, "1.2"},
      {{"/fast", "/L", "1.2"}, 1, true, "1.2"},   {{"/L", "1.2", "/J:16", "/Fast"}, 16, true, "1.2"},
      {{"/L", "/FAST", "1.2"}, 1, true, "1.2"},
  };
  for (const Case& c : cases) {
    ProductionState fresh;
    RecordingStartUpDialog recorder;
    RunStartUp(c.arguments, fresh, recorder);
    EXPECT_EQ(fresh.options.jobs, c.jobs) << c.arguments[0];
    EXPECT_EQ(fresh.options.fast, c.fast) << c.arguments[0];
    EXPECT_EQ(fresh.restriction.strLimitFWVer, c.limit) << c.arguments[0];
    EXPECT_NE(recorder.exitCode, kExitQuitRequested) << c.arguments[0];
  }
}

// A count that is not 1 to 16 ends start-up as /L without a version does,
// saying which value was wrong; nothing is worked on.
TEST_F(StartUp, BadJobCountQuitsSayingWhatIsWrong) {
  for (const std::string bad : {"/J:0", "/J:17", "/J:x", "/J:", "/J:-2", "/J:+4", "/J4", "/J:4 /J:2"}) {
    ProductionState fresh;
    RecordingStartUpDialog recorder;
    recorder.operatorPresent = true;
    RunStartUp({bad}, fresh, recorder);
    EXPECT_EQ(recorder.exitCode, kExitQuitRequested) << bad;
    ASSERT_EQ(recorder.messages.size(), 1u) << bad;
    EXPECT_NE(recorder.messages[0].find("Invalid /J option"), std::string::npos) << recorder.messages[0];
    EXPECT_NE(recorder.messages[0].find("n from 1 to 16"), std::string::npos) << recorder.messages[0];
    EXPECT_EQ(fresh.devices.uc584Host, 0) << bad;
  }
}

TEST_F(StartUp, TheCarriedStandInIsFlashedOnTheSimulator) {
  sim::TestMachine machine;
  ASSERT_TRUE(machine.loaded()) << machine.error();
  StandInCarriedFiles carried;
  state.carriedFiles = carried.table();
  state.carriedImage = CarriedImageKind::kStandIn;
  RunStartUp({"/S"}, state, dialog);

  ASSERT_EQ(state.devices.uc584Host, 2);
  EXPECT_EQ(state.devices.slots[0].status, op_status::kUpdatePass);
  EXPECT_EQ(state.devices.slots[1].status, op_status::kUpdatePass);
  EXPECT_FALSE(state.firmware.standInRefused);
  EXPECT_EQ(ReadWorkFile("result.log"), "Pass\r\n");
  const std::vector<uint8_t> image = BuildImage();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x300, machine.flash(0).begin()));
}

}  // namespace
}  // namespace tamsel
