#include "app/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/command_line.h"
#include "app/known_options.h"
#include "app/start_up_fixture.h"
#include "files/history_log.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/system_error.h"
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
      {{"/l", "2506XX00BC00", "/C:1234"}, false, 0, "2506XX00BC00", "1234"},
      {{"/s", "/dbg:3"}, true, 3, "", ""},
      {{"/L", "2506_13XX_bc00", "/DBG:A"}, false, 10, "250613XXBC00", ""},
      {{"/L:25061300BC00", "/S"}, true, 0, "25061300BC00", ""},
      {{"/S", "/l:", "250613_00_BC_00"}, true, 0, "25061300BC00", ""},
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
  const std::filesystem::path home = std::filesystem::current_path();
  for (const bool operatorPresent : {false, true}) {
    // A directory each: the recorder's Cancel removes no carried file, and
    // Windows refuses to replace the hidden ones the first start left.
    const ScratchDirectory caseWork;
    std::filesystem::current_path(caseWork.dir());
    StandInCarriedFiles carried;
    ProductionState fresh;
    fresh.carriedFiles = carried.table();
    RecordingStartUpDialog recorder;
    recorder.operatorPresent = operatorPresent;
    RunStartUp({}, fresh, recorder);
    EXPECT_EQ(recorder.messages,
              std::vector<std::string>{"LoadQorIODriver Error !!\r\nno hardware is bound"});
    EXPECT_EQ(recorder.cancelled, !operatorPresent);
    EXPECT_EQ(recorder.exitCode, -1);
    std::filesystem::current_path(home);
  }
}

// The simulated machine's own fault is what the operator and the error trace are told.
TEST_F(StartUp, TheReasonTheDriverCannotLoadIsShownAndTraced) {
  sim::TestMachineSetup setup;
  setup.machineJson = R"({"controllers": [ {"location": )";
  setup.loadDriver = false;
  const sim::TestMachine machine(setup);
  ASSERT_NE(machine.error(), "");
  StandInCarriedFiles carried;
  state.carriedFiles = carried.table();
  const TraceCapture trace(1);
  RunStartUp({"/s"}, state, dialog);
  const std::string reason = "cannot start the service QORIO: " + machine.error();
  EXPECT_EQ(dialog.messages, std::vector<std::string>{"LoadQorIODriver Error !!\r\n" + reason});
  EXPECT_TRUE(trace.Contains("ERR::CTamselDlg::OnInitDialog:"));
  EXPECT_TRUE(trace.Contains("LoadQorIODriver Error !! " + reason));
  EXPECT_TRUE(dialog.cancelled);
  EXPECT_NE(ReadWorkFile("history.log").find(" LoadQorIODriver Error !! " + reason + "\r\n"),
            std::string::npos);
}

// A working directory the carried files cannot be written to: the driver's
// message leads with the file that could not be written and why.
TEST_F(StartUp, TheCarriedFileThatCouldNotBeWrittenIsNamedFirst) {
  std::filesystem::create_directory("QorIo.sys");
  StandInCarriedFiles carried;
  state.carriedFiles = carried.table();
  RunStartUp({"/s"}, state, dialog);
  ASSERT_EQ(dialog.messages.size(), 1u);
  const std::string path = (std::filesystem::current_path() / "QorIo.sys").string();
  EXPECT_TRUE(dialog.messages[0].starts_with("LoadQorIODriver Error !!\r\ncannot write the carried file " +
                                             path + ": " + SystemErrorText(kSystemErrorIsDirectory) +
                                             "; then "))
      << dialog.messages[0];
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
      {{"/L", "2506XX00BC00"}, 1, false, "2506XX00BC00"},
      {{"/j:4", "/L", "2506XX00BC00"}, 4, false, "2506XX00BC00"},
      {{"/L", "2506XX00BC00", "/J:16"}, 16, false, "2506XX00BC00"},
      {{"/L", "/J:1", "2506XX00BC00"}, 1, false, "2506XX00BC00"},
      {{"/fast", "/L", "2506XX00BC00"}, 1, true, "2506XX00BC00"},
      {{"/L", "2506XX00BC00", "/J:16", "/Fast"}, 16, true, "2506XX00BC00"},
      {{"/L", "/FAST", "2506XX00BC00"}, 1, true, "2506XX00BC00"},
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

// Refused starts: text no option takes shows the usage naming it (exit 1), a
// version the restriction cannot match is refused like a missing one (exit
// 18). Either way nothing is written or extracted, and a verdict of an
// earlier start never stands for a refused one's.
TEST_F(StartUp, RefusedStartsWriteNothing) {
  const std::string notUnderstood = "Not understood: ";
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;  // "" for the plain usage text
  } cases[] = {
    {{"/DBG", "3"}, kExitUsageShown, notUnderstood + "[3]\r\n\r\n" + kUsageText},
    {{"/home/op/fw.rom"}, kExitUsageShown, notUnderstood + "[/home/op/fw.rom]\r\n\r\n" + kUsageText},
    {{"/DGB:3", "/s", "x_y"}, kExitUsageShown, notUnderstood + "[/DGB:3] [x_y]\r\n\r\n" + kUsageText},
#if defined(_WIN32)
    {{"--help"}, kExitUsageShown, notUnderstood + "[--help]\r\n\r\n" + kUsageText},
#else
    {{"--help"}, kExitUsageShown, kUsageText},
    {{"-H"}, kExitUsageShown, kUsageText},
    {{"/S", "-?"}, kExitUsageShown, kUsageText},
#endif
    {{"/L", "3"}, kExitQuitRequested, "Invalid /L version [3]: "},
    {{"/L", "1.2b", "/S", "/X"}, kExitQuitRequested, "Invalid /L version [1.2B  /X]: "},
    {{"/L:"}, kExitQuitRequested, "Please Input FW Version!!\r\n"},
    {{"/J:0"}, kExitQuitRequested, "Invalid /J option [/J:0]: "},
  };
  StandInCarriedFiles carried;
  const std::filesystem::path home = std::filesystem::current_path();
  for (const auto& c : cases) {
    const std::string name = c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : "");
    ScratchDirectory caseWork;
    std::filesystem::current_path(caseWork.dir());
    caseWork.Write("result.log", "Pass\r\n");
    ProductionState fresh;
    fresh.carriedFiles = carried.table();
    RecordingStartUpDialog recorder;
    recorder.operatorPresent = true;
    RunStartUp(c.arguments, fresh, recorder);
    EXPECT_EQ(recorder.exitCode, c.exitCode) << name;
    ASSERT_EQ(recorder.messages.size(), 1u) << name;
    EXPECT_TRUE(recorder.messages[0].starts_with(c.message)) << recorder.messages[0];
    EXPECT_FALSE(recorder.busyNotice) << name;
    // The usage leaves the directory as it was; a refused value deletes
    // the old verdict, as every start does, and writes nothing.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(caseWork.dir())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, c.exitCode == kExitUsageShown ? std::vector<std::string>{"result.log"}
                                                  : std::vector<std::string>{})
        << name;
    std::filesystem::current_path(home);
  }
}

// Every option start-up knows is taken: none alone refuses the start.
TEST_F(StartUp, EveryKnownOptionAloneIsUnderstood) {
  for (const KnownOption& option : KnownOptions()) {
    if (option.text == "/?") {
      continue;
    }
    std::vector<std::string> arguments = {std::string(option.text)};
    if (option.form == OptionForm::kValue) {
      arguments[0] += option.text.ends_with(':') ? "1" : ":1";
    } else if (option.form == OptionForm::kRest) {
      arguments.push_back("25061300BC00");
    }
    ProductionState fresh;
    RecordingStartUpDialog recorder;
    RunStartUp(arguments, fresh, recorder);
    EXPECT_NE(recorder.exitCode, kExitUsageShown) << arguments[0];
    EXPECT_NE(recorder.exitCode, kExitQuitRequested) << arguments[0];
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
