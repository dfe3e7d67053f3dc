#include "run/run_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "files/records_file.h"
#include "files/records_in_file.h"
#include "image/crc32.h"
#include "imagegen/image_builder.h"
#include "platform/trace_capture.h"
#include "run/op_status.h"
#include "run/run_fixture.h"

namespace tamsel {
namespace {

constexpr FirmwareVersion kOlder = {0x24, 0x12, 0x24, 0x00, 0x00, 0x02};
constexpr FirmwareVersion kNewer = kDefaultFwVersion;

// Small images, so the runs here stay cheap under the sanitizers.
std::vector<uint8_t> SmallImage(const FirmwareVersion& version, uint32_t seed) {
  return BuildImage(SmallImageOptions(version, seed));
}

// Controllers with 64 KiB W25X05CL chips at buses 3, 4, ...
std::vector<ControllerJson> SmallChips(std::size_t count) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(count);
  for (ControllerJson& controller : controllers) controller.jedec = "EF 30 10";
  return controllers;
}

// The run's file is the newer small image; every chip holds the older one
// (with tables of its own), as the scan then finds it.
class RecordedRun : public RunFixture {
 public:
  explicit RecordedRun(const std::vector<ControllerJson>& controllers) : RunFixture(controllers) {
    work.Write("1300BC00.ROM", std::string(image.begin(), image.end()));
    for (std::size_t i = 0; i < state.devices.uc584Host; ++i) {
      const std::vector<uint8_t> older = SmallImage(kOlder, 100 + static_cast<uint32_t>(i));
      std::copy(older.begin(), older.end(), machine().FlashBytes(i).begin());
    }
    InitDevProcess(state.devices);
  }
  RecordsInFile Records() const { return ReadRecordsFile(work.Path(kRecordsFileName)); }
  // The modeled time history.log gives a board's update ("Dev[n] iUpdate: N ms"), or -1.
  long UpdateMs(unsigned slot) const {
    const std::regex line("Dev\\[" + std::to_string(slot) + "\\] iUpdate: (\\d+) ms");
    for (const std::string& message : HistoryMessages()) {
      std::smatch match;
      if (std::regex_match(message, match, line)) return std::stol(match[1].str());
    }
    return -1;
  }

  const std::vector<uint8_t> image = SmallImage(kNewer, 7);
};

// The steps that ran, one letter each: Erase, Blank check, Program, Verify.
std::string StepsRun(const BoardTimes& times) {
  std::string steps;
  for (const auto& [letter, step] : {std::pair{'E', &times.erase}, std::pair{'B', &times.blankCheck},
                                     std::pair{'P', &times.program}, std::pair{'V', &times.verify}}) {
    if (step->has_value()) steps += letter;
  }
  return steps;
}

// Every step lies inside the board's time, real and modeled.
void ExpectStepsInsideTheBoard(const BoardTimes& times, unsigned slot) {
  uint64_t real = 0;
  uint64_t modeled = 0;
  for (const std::optional<StepTime>* step :
       {&times.erase, &times.blankCheck, &times.program, &times.verify}) {
    if (!step->has_value()) continue;
    real += (*step)->realMs;
    ASSERT_TRUE((*step)->modeledMs.has_value()) << slot;
    modeled += *(*step)->modeledMs;
  }
  ASSERT_TRUE(times.board.modeledMs.has_value()) << slot;
  EXPECT_LE(real, times.board.realMs) << slot;
  EXPECT_LE(modeled, *times.board.modeledMs) << slot;
}

// Four boards: one passes, one whose programming fails, one with a byte
// that never erases, one whose grant never comes; one after another and
// two at once. Each board's record says how far its work got, what the
// chip holds after it (read back: the failed chips hold no firmware), and
// when; the run record counts them.
TEST(RunRecords, EachBoardsRecordTellsHowItsWorkWent) {
  std::vector<ControllerJson> controllers = SmallChips(4);
  controllers[1].faults = "\"program_fails\": true";
  controllers[2].faults = "\"stuck\": [\"0x100\"]";
  controllers[3].faults = "\"grant\": \"never\"";
  const struct {
    OpStatus status;
    BoardOutcome outcome;
    unsigned attempts;
    const char* steps;
    std::optional<FirmwareVersion> before;
    std::optional<FirmwareVersion> after;
  } expected[] = {
      {op_status::kUpdatePass, BoardOutcome::kPass, 1, "EBPV", kOlder, kNewer},
      {op_status::kUpdateFail, BoardOutcome::kFail, 3, "EBPV", kOlder, std::nullopt},
      {op_status::kUpdateFail, BoardOutcome::kFail, 3, "EB", kOlder, std::nullopt},
      {op_status::kGrantFail, BoardOutcome::kFail, 0, "", std::nullopt, std::nullopt},
  };
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    RecordedRun run(controllers);
    run.state.options.jobs = jobs;
    run.Run();

    const RecordsInFile records = run.Records();
    EXPECT_TRUE(records.runs.empty()) << "the run record waits for the exit code";
    ASSERT_EQ(run.state.runRecords.size(), 1u);
    const RunRecord& runRecord = run.state.runRecords[0];
    ASSERT_EQ(records.boards.size(), std::size(expected));
    ASSERT_TRUE(runRecord.image.has_value());
    EXPECT_EQ(runRecord.image->size, run.image.size());
    EXPECT_EQ(runRecord.image->crc32, Crc32(run.image)) << "the file as loaded, not with a chip's tables";
    uint64_t boardsModeledMs = 0;
    uint64_t slowestModeledMs = 0;
    for (const BoardRecord& board : records.boards) {
      ASSERT_LT(board.slot, std::size(expected));
      const auto& want = expected[board.slot];
      SCOPED_TRACE("slot " + std::to_string(board.slot));
      EXPECT_EQ(board.run, runRecord.run);
      EXPECT_EQ(board.statusCode, want.status);
      EXPECT_EQ(board.statusMessage, OpStatusMessage(want.status));
      EXPECT_EQ(board.outcome, want.outcome);
      EXPECT_EQ(board.attempts, want.attempts);
      EXPECT_EQ(StepsRun(board.times), want.steps);
      EXPECT_EQ(board.storedBefore, want.before);
      EXPECT_EQ(board.storedAfter, want.after);
      EXPECT_EQ(board.chip.has_value(), want.status != op_status::kGrantFail);
      EXPECT_EQ(board.image, runRecord.image);
      ExpectStepsInsideTheBoard(board.times, board.slot);
      if (want.status != op_status::kGrantFail) {
        EXPECT_EQ(static_cast<long>(*board.times.board.modeledMs), run.UpdateMs(board.slot))
            << "the board's modeled time is the one history.log gives";
      }
      boardsModeledMs += *board.times.board.modeledMs;
      slowestModeledMs = std::max(slowestModeledMs, *board.times.board.modeledMs);
    }
    EXPECT_TRUE(runRecord.run.simulated);
    EXPECT_EQ(runRecord.run.options, (RunOptionsRecord{RecordOperation::kUpdate, jobs, false, std::nullopt}));
    EXPECT_EQ(runRecord.tally, (RunTally{4, 1, 3, 0}));
    ASSERT_TRUE(runRecord.time.modeledMs.has_value());
    // Each board's milliseconds are whole ones of its own controller's clock:
    // up to one more per board than the station's.
    EXPECT_GE(*runRecord.time.modeledMs + std::size(expected),
              jobs == 1 ? boardsModeledMs : slowestModeledMs);
    if (jobs > 1) {
      EXPECT_LT(*runRecord.time.modeledMs, boardsModeledMs) << "boards at once overlap";
    }
  }
}

// Each operation's steps and attempts, and the version the chip holds after
// it as the verify read it back: a register-table update keeps the chip's
// own firmware, whatever version the file carries; an erase leaves none.
TEST(RunRecords, TheStoredVersionAfterIsWhatTheChipWasReadBackToHold) {
  const struct {
    RecordOperation operation;
    uint8_t erase, update, registerTable;
    const char* steps;
    unsigned attempts;
    std::optional<FirmwareVersion> after;
    bool image;
  } cases[] = {
      {RecordOperation::kUpdate, 0, 1, 0, "EBPV", 1, kNewer, true},
      {RecordOperation::kRegisterTable, 0, 0, 1, "EBPV", 1, kOlder, true},
      {RecordOperation::kErase, 1, 0, 0, "EB", 1, std::nullopt, false},
      {RecordOperation::kEraseAndUpdate, 1, 1, 0, "EBPV", 2, kNewer, true},
  };
  for (const auto& c : cases) {
    RecordedRun run(SmallChips(1));
    run.state.m_pINI.erase_all_content_of_spi_flash_rom_only = c.erase;
    run.state.m_pINI.update_qor_584_spi_flash_rom = c.update;
    run.state.m_pINI.update_qor_584_spi_flash_rom_register_table_only = c.registerTable;
    run.Run();
    const RecordsInFile records = run.Records();
    ASSERT_EQ(records.boards.size(), 1u);
    const BoardRecord& board = records.boards[0];
    SCOPED_TRACE(std::to_string(static_cast<int>(c.operation)));
    EXPECT_EQ(board.outcome, BoardOutcome::kPass);
    EXPECT_EQ(board.operation, c.operation);
    EXPECT_EQ(board.run.options.operation, c.operation);
    EXPECT_EQ(StepsRun(board.times), c.steps);
    EXPECT_EQ(board.attempts, c.attempts);
    EXPECT_EQ(board.storedBefore, kOlder);
    EXPECT_EQ(board.storedAfter, c.after);
    EXPECT_EQ(board.image.has_value(), c.image);
  }
}

// An operator who presses Start again in the window makes a second run of
// the same program: each run keeps its own record until the exit code is
// known, and each board record names its run.
TEST(RunRecords, EveryRunOfTheProgramKeepsItsRunRecord) {
  RecordedRun run(SmallChips(1));
  run.Run();
  run.Run();
  ASSERT_EQ(run.state.runRecords.size(), 2u);
  EXPECT_NE(run.state.runRecords[0].run.runId, run.state.runRecords[1].run.runId);
  const RecordsInFile records = run.Records();
  for (const RunRecord& runRecord : run.state.runRecords) {
    const std::vector<BoardRecord> boards = records.BoardsOf(runRecord.run.runId);
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0].storedAfter, kNewer);
    EXPECT_EQ(runRecord.tally, (RunTally{1, 1, 0, 0}));
  }
}

// A records file that cannot be written is reported and changes nothing:
// the boards, the verdict and the ending are the run's.
TEST(RunRecords, ARecordThatCannotBeWrittenChangesNothing) {
  RecordedRun run(SmallChips(1));
  run.state.options.m_bAutoMode = true;
  std::filesystem::create_directory(run.work.Path(kRecordsFileName));
  TraceCapture trace(1);
  run.Run();
  EXPECT_EQ(run.state.devices.slots[0].status, op_status::kUpdatePass);
  EXPECT_EQ(run.state.ending, RunEnding::kPassed);
  EXPECT_EQ(run.work.Read("result.log"), "Pass\r\n");
  EXPECT_TRUE(trace.Contains("The records file " + RecordsFilePath(run.work.dir()) + " cannot be written"));
  EXPECT_TRUE(trace.Contains("the board record of slot 0 is not in it"));
}

}  // namespace
}  // namespace tamsel
