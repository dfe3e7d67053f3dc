// End-to-end: the built tamselwin started on simulated machines made here,
// its records and exit codes checked byte for byte.
#include <thread>

#include "app/end_to_end_fixture.h"

namespace tamsel {
namespace {

// Both runs use the default simulated machine with no options. The first run's outputs are checked
// line by line, and the second run, in the same directory on the same machine, must find the
// firmware the first one wrote.
TEST_F(EndToEnd, DefaultMachineIsUpdatedKeepingEachChipsTables) {
  UseDefaultMachine();
  // Both flashes are read before the run because ExpectUpdatedKeepingTables compares each chip
  // before and after. The default machine has two controllers, as uc584Host=2 in the expected
  // history shows.
  const std::vector<uint8_t> before0 = Flash(0);
  const std::vector<uint8_t> before1 = Flash(1);

  const TamselwinResult result = Run();

  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectUpdatedKeepingTables(before0, Flash(0));
  ExpectUpdatedKeepingTables(before1, Flash(1));
  EXPECT_EQ(work.Read("result.log"), "Pass\r\n");
  // Before this run both chips report 241224000002. The verdict column reads Pass for each slot,
  // and the order of records follows the slot order.
  EXPECT_EQ(LogRecords(), (std::vector<std::string>{Record(0, "241224000002", 3, "Pass"),
                                                    Record(1, "241224000002", 4, "Pass")}));
  // SampleLog.csv must match the daily log byte for byte, so the two are written with the same
  // content.
  EXPECT_EQ(work.Read("SampleLog.csv"), DailyLog());
  // The expected durations read "N ms" and each message ends in "\r". The history's lines end in
  // "\r\n", and HistoryMessages hands them back in this form, with the line feed gone.
  EXPECT_EQ(HistoryMessages(), (std::vector<std::string>{
                                   "Scan584Dev()+ReadSPIROM: N ms\r",
                                   "OnBnClickedButtonStart() start, uc584Host=2\r",
                                   "Begin to check the file\r",
                                   "Firmware file: " + CarriedImageIdentity() + "\r",
                                   "Dev[0] Begin to do update\r",
                                   "Dev[0] iUpdate: N ms\r",
                                   "Dev[0]::Update SPI Flash Pass!\r",
                                   "Dev[1] Begin to do update\r",
                                   "Dev[1] iUpdate: N ms\r",
                                   "Dev[1]::Update SPI Flash Pass!\r",
                                   "QOR584xFWUpgrade Success !\r",
                               }));
  // The success line also reaches standard output, though this run has no /CMD.
  EXPECT_NE(result.out.find("QOR584xFWUpgrade Success !"), std::string::npos);
  ExpectNoCarriedFileLeft();
  // The daily log, SampleLog.csv, history.log, result.log and the records.
  EXPECT_EQ(WorkFiles().size(), 5u);

  // A second run finds the new firmware running.
  const TamselwinResult second = Run();
  // The flash already holds the target image here, and the run still updates and passes. The log
  // records show the version read before flashing in lower case.
  EXPECT_EQ(second.exitCode, 0);
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2], Record(0, "25061300bc00", 3, "Pass"));
  EXPECT_EQ(records[3], Record(1, "25061300bc00", 4, "Pass"));

  // The records tell both runs as the logs do; the firmware each chip was
  // read back to hold after the first run is what the second found there.
  ExpectRecordsAgreeWithTheLogs(work, {0, 0});
  // The parsed records file must hold one run per start, each with its own run id, even though
  // both starts shared a directory and a machine.
  const RecordsInFile written = Records();
  ASSERT_EQ(written.runs.size(), 2u);
  EXPECT_NE(written.runs[0].run.runId, written.runs[1].run.runId);
  for (std::size_t run = 0; run < 2; ++run) {
    for (const BoardRecord& board : written.BoardsOf(written.runs[run].run.runId)) {
      SCOPED_TRACE("run " + std::to_string(run) + " slot " + std::to_string(board.slot));
      ASSERT_TRUE(board.chip.has_value());
      EXPECT_EQ(board.chip->name, "W25X40CL");
      EXPECT_EQ(board.attempts, 1u);
      ASSERT_TRUE(board.storedBefore && board.storedAfter);
      // Before the first run the flash held 241224000002. Before the second it held what the first
      // wrote, 25061300BC00, which is also what every run leaves behind.
      EXPECT_EQ(HexText(*board.storedBefore, true), run == 0 ? "241224000002" : "25061300BC00");
      EXPECT_EQ(HexText(*board.storedAfter, true), "25061300BC00");
      EXPECT_TRUE(board.times.erase && board.times.blankCheck && board.times.program && board.times.verify);
    }
    // Neither start gave an option, so both runs record the same options and no version limit.
    EXPECT_EQ(written.runs[run].run.options,
              (RunOptionsRecord{RecordOperation::kUpdate, 1, false, std::nullopt}));
    // The image is recorded as the carried file's path in the work directory, although no carried
    // file is left there once the run ends.
    EXPECT_EQ(written.runs[run].image->file, work.Path("1300BC00.ROM"));
  }
}

// One of two boards fails: result.log keeps "Pass", the exit status says a
// board failed (3), one after another and with /J:2 alike. Standard error
// says in words what became of each board and sums the run up; the operator's
// own *.rom file that sorts after the carried image is named as passed over.
TEST_F(EndToEnd, GrantThatNeverComesFailsOnlyThatControllerAndTheExitStatusSaysSo) {
  // The same fault is run twice: once with boards worked on one after another, and once with /J:2.
  // The name labels each failure with its case.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/J:2"}}) {
    const std::string name = arguments.empty() ? "in turn" : arguments[0];
    // Each case gets fresh directories, so the second case neither reads the first one's logs nor
    // starts from a flash the first one wrote.
    ScratchDirectory caseWork;
    ScratchDirectory caseMachine;
    std::vector<ControllerJson> controllers = ControllersAtBuses(2);
    // Only the second controller never gets the SPI grant. Dev[1] alone fails with status 2, and
    // Dev[0] still passes with status 10.
    controllers[1].faults = "\"grant\": \"never\"";
    caseMachine.Write("machine.json", MachineJson(controllers));
    // zz.rom sorts after 1300BC00.ROM, so the first *.rom file by name is still the carried image,
    // and the operator's file is named as passed over.
    caseWork.Write("zz.rom", "not used\r\n");

    const TamselwinResult result = RunTamselwin({caseWork.dir(), caseMachine.dir(), arguments});

    ASSERT_FALSE(result.hung);
    // A mixed outcome gives exit 3, while result.log still says Pass. Only the exit code tells a
    // script that one board failed; when every board fails, the exit code is 2, as shown below.
    EXPECT_EQ(result.exitCode, 3) << name << result.err;
    EXPECT_EQ(caseWork.Read("result.log"), "Pass\r\n") << name;
    const std::string history = caseWork.Read("history.log");
    EXPECT_NE(history.find(" Error => Dev[1]::failed, 2\r\n"), std::string::npos) << name;
    const std::vector<std::string> err = Lines(result.err);
    for (const std::string& line :
         {std::string("Firmware file: using 1300BC00.ROM; passed over: zz.rom (the first *.rom file by name "
                      "is used)"),
          std::string("Dev[0] 03:00.0 W25X40CL: Update SPI flash ROM pass. (10)"),
          std::string("Dev[1] 04:00.0 None: Get SPI control Grant fail. (2)"),
          "Run: 1 passed, 1 failed, 0 not worked on; failed: Dev[1] 04:00.0; firmware written: " +
              CarriedImageIdentityIn(caseWork)}) {
      EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << name << ": " << line << "\n"
                                                                    << result.err;
    }
    // Per-board words reach standard output only under /CMD, which this run lacks.
    EXPECT_EQ(result.out.find("Dev[1] 04:00.0"), std::string::npos) << "only under /CMD";
    // One value is passed per run, and here it matches the run's exit code, as {0, 0} does for the
    // two passing runs above.
    ExpectRecordsAgreeWithTheLogs(caseWork, {3});
  }
}

// Two stations' instances on two simulated machines, started at once in one
// working directory, append to one records file: every line is a whole
// record of the schema, and each run's records are all there, its boards'
// and its own, under its station's name.
TEST_F(EndToEnd, TwoInstancesAppendingToOneRecordsFileLeaveEveryLineWhole) {
#ifdef _WIN32
  GTEST_SKIP()
      << "on Windows an instance holds its carried driver file open until the service has started "
         "from it, so a second instance cannot share its working directory; whole lines from writers "
         "at the same time are checked by RecordsFile.LinesOfWritersAtTheSameTimeStayWhole";
#endif
  // The two instances share one work directory, so they share one records file. Each drives its
  // own simulated machine, and TAMSEL_STATION gives each run the station name looked up below.
  UseDefaultMachine();
  ScratchDirectory otherMachine;
  std::string error;
  ASSERT_TRUE(sim::WriteDefaultMachine(otherMachine.dir(), error)) << error;
  const std::string stations[] = {"LINE-PC-07", "LINE-PC-08"};
  TamselwinLaunch launches[] = {{work.dir(), machine.dir(), {"/S"}},
                                {work.dir(), otherMachine.dir(), {"/S"}}};
  for (int i = 0; i < 2; ++i) launches[i].environment = {{"TAMSEL_STATION", stations[i]}};
  TamselwinResult results[2];
  // The second instance is launched on another thread while the first runs on this one, so both
  // append to the records file at the same time.
  std::thread second([&] { results[1] = LaunchTamselwin(launches[1]); });
  results[0] = LaunchTamselwin(launches[0]);
  second.join();

  for (const TamselwinResult& result : results) {
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
  EXPECT_TRUE(RecordsFileConformsToSchema(RecordsFilePath(work.dir())));
  const std::string text = work.Read(kRecordsFileName);
  // Each run writes one run line and one line per board, so two runs of two boards give 2 × 3 = 6
  // lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
  const RecordsInFile records = Records();
  ASSERT_EQ(records.runs.size(), 2u);
  for (const std::string& station : stations) {
    const auto run =
        std::find_if(records.runs.begin(), records.runs.end(),
                     [&station](const RunRecord& record) { return record.run.station == station; });
    ASSERT_NE(run, records.runs.end()) << station;
    // As in the restriction test below, the tally counts boards, then passed, failed and not
    // worked on. Here both boards passed.
    EXPECT_EQ(run->tally, (RunTally{2, 2, 0, 0})) << station;
    const std::vector<BoardRecord> boards = records.BoardsOf(run->run.runId);
    ASSERT_EQ(boards.size(), 2u) << station;
    // Every board record repeats its run's header exactly, so a line read alone still tells its
    // run and station.
    for (const BoardRecord& board : boards) EXPECT_EQ(board.run, run->run) << station;
  }
}

// Every controller fails to program, so the verdict is Fail and the exit code is 2. The carried
// files are removed all the same.
TEST_F(EndToEnd, EveryControllerFailingGivesFailAndExitCode2) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(2);
  for (ControllerJson& controller : controllers) {
    controller.faults = "\"program_fails\": true";
  }
  UseMachine(controllers);
  const TamselwinResult result = Run({"/S"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(work.Read("result.log"), "Fail\r\n");
  EXPECT_NE(result.err.find("QOR584xFWUpgrade Fail() !"), std::string::npos) << result.err;
  ExpectNoCarriedFileLeft();
}

// /O writes one version line per controller and quits with 18 before any board is flashed.
// RunStartUp requests kExitQuitRequested right after nOutputVerTextFile, before a run could write
// result.log.
TEST_F(EndToEnd, VersionReportIsWrittenInsteadOfFlashing) {
  UseDefaultMachine();
  const std::vector<uint8_t> before = Flash(0);
  const TamselwinResult result = Run({"/O"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 18);
  EXPECT_EQ(work.Read("QorxVersion.txt"), "241224000002\r\n241224000002\r\n");
  EXPECT_EQ(Flash(0), before);
  EXPECT_FALSE(std::filesystem::exists(work.Path("result.log")));
}

TEST_F(EndToEnd, VersionRestrictionUpdatesOnlyMatchingFlashes) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* verdict;
    bool updated;
  };
  // X stands for any one digit. 2412XX000002 against 241224000002 gives 2412=2412, XX against 24,
  // and 000002=000002, so it matches and updates. 2506XX00BC00 fails at the first four digits, so
  // nothing is flashed and the run gives Fail and exit 2.
  const Case cases[] = {
      {{"/L", "2412XX000002"}, 0, "Pass\r\n", true},
      {{"/l", "2506XX00BC00"}, 2, "Fail\r\n", false},
  };
  for (const Case& c : cases) {
    ScratchDirectory caseWork;
    ScratchDirectory caseMachine;
    std::string error;
    ASSERT_TRUE(sim::WriteDefaultMachine(caseMachine.dir(), error)) << error;
    // The flash file of the first controller is compared as text before and after the run.
    const std::string before = caseMachine.Read("dev0.bin");
    const TamselwinResult result = RunTamselwin({caseWork.dir(), caseMachine.dir(), c.arguments});
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[1];
    EXPECT_EQ(caseWork.Read("result.log"), c.verdict) << c.arguments[1];
    EXPECT_EQ(caseMachine.Read("dev0.bin") != before, c.updated) << c.arguments[1];
    if (!c.updated) {
      EXPECT_NE(result.err.find("Warning! QOR584xFWUpgrade Mismatch! strLimitFWVer[2506XX00BC00], "
                                "strFW[241224000002]"),
                std::string::npos)
          << result.err;
    }
  }
}

// A controller the restriction refuses was not worked on: the log says
// "None" for it, not "Fail", beside the one that was updated; the verdict
// counts only the worked-on one.
TEST_F(EndToEnd, ControllerRefusedByTheRestrictionIsLoggedAsNotWorkedOn) {
  UseDefaultMachine();
  // Controller 1's flash is filled with the carried image, padded with 0xFF up to its size. It
  // then reports 25061300bc00, which matches the /L pattern, while controller 0 keeps 241224000002
  // and is refused.
  std::vector<uint8_t> carried = BuildImage();
  carried.resize(Flash(1).size(), 0xFF);
  machine.Write("dev1.bin", std::string(carried.begin(), carried.end()));
  const std::vector<uint8_t> before = Flash(0);

  const TamselwinResult result = Run({"/CMD", "/L", "2506XX00BC00"});

  ASSERT_FALSE(result.hung);
  // The refused board is not worked on, so it is not counted as a failure, and the run exits 0.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Flash(0), before);
  // Under /CMD the words go to standard output too.
  for (const std::string& stream : {result.err, result.out}) {
    const std::vector<std::string> lines = Lines(stream);
    for (const std::string& line :
         {std::string("Dev[0] 03:00.0 W25X40CL: No device to operate. (17)"),
          "Run: 1 passed, 0 failed, 1 not worked on; failed: none; firmware written: " +
              CarriedImageIdentity()}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << stream;
    }
  }
  // The refused slot's verdict column reads None instead of Fail, and its recorded version is the
  // one it still holds.
  EXPECT_EQ(LogRecords(), (std::vector<std::string>{Record(0, "241224000002", 3, "None"),
                                                    Record(1, "25061300bc00", 4, "Pass")}));
  const std::vector<std::string> history = HistoryMessages();
  // A restriction refusal writes no "Error =>" line to the history.
  EXPECT_TRUE(std::none_of(history.begin(), history.end(), [](const std::string& line) {
    return line.find("Error =>") != std::string::npos;
  }));
  ExpectRecordsAgreeWithTheLogs(work, {0});
  const RecordsInFile records = Records();
  ASSERT_EQ(records.runs.size(), 1u);
  EXPECT_EQ(records.runs[0].run.options.versionLimit, "2506XX00BC00");
  EXPECT_EQ(records.runs[0].tally, (RunTally{2, 1, 0, 1}));
}

// A machine file the simulator cannot read: the operator is told why the
// driver did not load, on standard error and in the message box's second line.
TEST_F(EndToEnd, DriverThatCannotLoadSaysWhy) {
  // The machine file is cut off mid-object, so the simulator cannot read it. LoadMachine confirms
  // this and returns the very error text the driver's reason must carry.
  machine.Write("machine.json", "{\"controllers\": [ {\"location\": ");
  std::string machineError;
  ASSERT_EQ(sim::LoadMachine(machine.dir(), machineError), nullptr);

  const TamselwinResult result = Run({"/DBG:1"});

  ASSERT_FALSE(result.hung);
  // A driver that cannot load ends with Fail and exit 2, the same as a run in which every board
  // failed.
  EXPECT_EQ(result.exitCode, 2) << result.err;
  const std::string reason = "cannot start the service QORIO: " + machineError;
  const std::vector<std::string> lines = Lines(result.err);
  // Its own line on standard error, and the message box's two lines.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LoadQorIODriver Error !! " + reason), lines.end())
      << result.err;
  // The box's first line ends the line on standard error and the reason follows as the next line,
  // because ReportDriverNotLoaded joins the two with "\r\n".
  const auto box = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.ends_with(": LoadQorIODriver Error !!");
  });
  ASSERT_NE(box, lines.end()) << result.err;
  ASSERT_NE(box + 1, lines.end());
  EXPECT_EQ(box[1], reason);
  EXPECT_EQ(work.Read("result.log"), "Fail\r\n");
  ExpectNoCarriedFileLeft();
  const std::vector<std::string> history = HistoryMessages();
  EXPECT_NE(std::find(history.begin(), history.end(), "LoadQorIODriver Error !! " + reason + "\r"),
            history.end())
      << work.Read("history.log");
}

TEST_F(EndToEnd, RestrictionWithoutVersionQuitsWith18) {
  UseDefaultMachine();
  // /L without a version takes ReadRestrictionVersion's empty-version path to EndRefusedStart,
  // which quits with 18.
  const TamselwinResult result = Run({"/L"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 18);
  EXPECT_NE(result.err.find("Please Input FW Version!!"), std::string::npos) << result.err;
}

// Starts that are refused touch no board and leave nothing behind: text no
// option takes shows the usage (exit 1), a version the restriction cannot
// match or a bad count is refused (exit 18).
TEST_F(EndToEnd, RefusedStartsFlashNothingAndLeaveNothing) {
  UseDefaultMachine();
  const std::vector<uint8_t> before = Flash(0);
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* said;
  } cases[] = {
      {{"--help"}, 1, "Usage: QOR584x TamselWin.exe [/? | /O | /DBG]"},
      {{"/DBG", "3"}, 1, "Not understood: [3]"},
      {{"1300BC00.ROM"}, 1, "Not understood: [1300BC00.ROM]"},
      {{"/L", "1.0"}, 18, "Invalid /L version [1.0]"},
      {{"/J:0"}, 18, "Invalid /J option [/J:0]"},
  };
  for (const auto& c : cases) {
    // Every case is refused before the carried files are extracted, so the work directory stays
    // empty. A bare file name such as 1300BC00.ROM is not understood and never chooses the image.
    const TamselwinResult result = Run(c.arguments);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[0];
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{}) << c.arguments[0];
  }
  EXPECT_EQ(Flash(0), before);
}

TEST_F(EndToEnd, UsageEndsWithExitCode1AndWritesNothing) {
  UseDefaultMachine();
  // /? is checked before /S is taken, so the usage still ends the start with exit 1 under /s.
  const TamselwinResult result = Run({"/s", "/?"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Usage: QOR584x TamselWin.exe [/? | /O | /DBG]"), std::string::npos)
      << result.err;
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(EndToEnd, SilentRunWithoutControllersEndsWithFailInsteadOfHanging) {
  // With no controllers uc584Host stays 0, and in silent mode LeaveToOperator takes the Cancel
  // path. The run therefore ends with Fail and exit 2 instead of waiting on the dialog.
  UseMachine({});
  const TamselwinResult result = Run({"/S"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(work.Read("result.log"), "Fail\r\n");
  EXPECT_NE(result.err.find("Can not find QOR584x !!"), std::string::npos) << result.err;
  ExpectNoCarriedFileLeft();
}

TEST_F(EndToEnd, RealBusWithoutControllersEndsThroughCancel) {
  // An empty machine directory uses the real bus, so the outcome depends on the host. The test
  // skips when another instance holds the lock or when a supported controller answers.
  const TamselwinResult result = RunTamselwin({work.dir(), "", {}});
  ASSERT_FALSE(result.hung);
  if (result.err.find("Another TamselWin is already working on this machine") != std::string::npos) {
    GTEST_SKIP() << "another instance holds the real bus of this machine";
  }
  const bool noController = result.err.find("Can not find QOR584x !!") != std::string::npos;
  const bool noDriver = result.err.find("LoadQorIODriver Error !!") != std::string::npos;
  if (!noController && !noDriver) {
    GTEST_SKIP() << "this machine has a supported controller";
  }
  // Both a missing driver and a missing controller end through Cancel with exit 2 and a Fail
  // verdict.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(work.Read("result.log"), "Fail\r\n");
  ExpectNoCarriedFileLeft();
}

}  // namespace
}  // namespace tamsel
