// End-to-end: a 16-board station worked on with /J:16 leaves the same chips
// and records as the one-after-another run of the same station, and its
// modeled time is that of its slowest board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <regex>

#include "app/end_to_end_fixture.h"
#include "image/image_layout.h"
#include "sim/modeled_time_record.h"

namespace tamsel {
namespace {

constexpr std::size_t kBoards = 16;
constexpr std::size_t kByteProgramBoard = 5;
constexpr std::size_t kGrantNeverBoard = 9;
constexpr std::size_t kProgramFailsBoard = 12;

// What a run left behind.
struct StationRecords {
  int exitCode = -1;
  std::vector<std::vector<uint8_t>> flashes;
  std::vector<std::string> logRecords;
  std::vector<std::string> historyMultiset;  // sorted
  std::string resultLog;
  std::vector<long> updateMs;  // each board's "iUpdate: N ms", in the order written
  long stationMs = -1;
  RecordsInFile records;
};

// What a board's record says of it that does not depend on how the run was
// made (one after another or at once): its slot, chip, firmware, status,
// outcome, attempts and the steps that ran.
std::string BoardFacts(const BoardRecord& board) {
  std::string facts = std::to_string(board.slot) + " " + (board.chip ? board.chip->name : "no chip") + " " +
                      HexText(board.runningBefore, true) + " " +
                      (board.storedBefore ? HexText(*board.storedBefore, true) : "none") + " " +
                      (board.storedAfter ? HexText(*board.storedAfter, true) : "none") + " " +
                      std::to_string(board.statusCode) + " " +
                      std::to_string(static_cast<int>(board.outcome)) + " " + std::to_string(board.attempts);
  for (const std::optional<StepTime>* step :
       {&board.times.erase, &board.times.blankCheck, &board.times.program, &board.times.verify}) {
    facts += step->has_value() ? " step" : " -";
  }
  return facts;
}

std::vector<std::string> BoardFactsOf(const RecordsInFile& records) {
  std::vector<std::string> facts;
  for (const BoardRecord& board : records.boards) facts.push_back(BoardFacts(board));
  std::sort(facts.begin(), facts.end());
  return facts;
}

long Number(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  return std::regex_search(text, match, pattern) ? std::stol(match[1].str()) : -1;
}

// The lines of sorted `a` not in sorted `b` and the other way round.
std::string Difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> onlyA;
  std::vector<std::string> onlyB;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
  std::string text = "only at once:";
  for (const std::string& line : onlyA) text += " [" + line + "]";
  text += "; only in turn:";
  for (const std::string& line : onlyB) text += " [" + line + "]";
  return text;
}

class ParallelRunEndToEnd : public EndToEnd {
 protected:
  // W25X40CL and MX25L4006E boards in turn, one 25VF040B byte-program chip,
  // one board whose grant never comes and one whose programming fails. Each
  // board's customer table is its own, so an image shared between boards
  // would show on the chips.
  void MakeStation() {
    std::string error;
    ASSERT_TRUE(sim::WriteDefaultMachine(machine.dir(), error)) << error;
    const std::string template0 = machine.Read("dev0.bin");
    std::vector<ControllerJson> controllers = ControllersAtBuses(kBoards);
    for (std::size_t i = 0; i < kBoards; ++i) {
      controllers[i].jedec = i % 2 == 0 ? "EF 30 13" : "C2 20 13";
      std::string content = template0;
      std::fill_n(content.begin() + kCustomerConfigTableOffset, kCustomerConfigTableSize,
                  static_cast<char>(0x10 + i));
      machine.Write("dev" + std::to_string(i) + ".bin", content);
    }
    controllers[kByteProgramBoard].jedec = "BF 25 8D";
    controllers[kGrantNeverBoard].faults = "\"grant\": \"never\"";
    controllers[kProgramFailsBoard].faults = "\"program_fails\": true";
    UseMachine(controllers);
  }
  void ClearStation() {
    for (const std::string& dir : {work.dir(), machine.dir()}) {
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::filesystem::remove_all(entry.path());
      }
    }
  }
  StationRecords RunStation(const std::vector<std::string>& arguments) {
    StationRecords records;
    const TamselwinResult result = Run(arguments);
    EXPECT_FALSE(result.hung);
    records.exitCode = result.exitCode;
    for (std::size_t i = 0; i < kBoards; ++i) records.flashes.push_back(Flash(i));
    records.logRecords = LogRecords();
    records.historyMultiset = HistoryMessages();
    std::erase_if(records.historyMultiset,  // the command line's echo names /J:n
                  [](const std::string& line) { return line.starts_with("g_strInitCmd="); });
    std::sort(records.historyMultiset.begin(), records.historyMultiset.end());
    records.resultLog = work.Read("result.log");
    const std::regex updateLine(R"(Dev\[\d+\] iUpdate: (\d+) ms)");
    std::istringstream history(work.Read("history.log"));
    for (std::string line; std::getline(history, line);) {
      if (const long ms = Number(line, updateLine); ms >= 0) records.updateMs.push_back(ms);
    }
    records.stationMs = Number(machine.Read(sim::kModeledTimeFileName), std::regex(R"("station_ms": (\d+))"));
    ExpectRecordsAgreeWithTheLogs(work, {records.exitCode});
    records.records = Records();
    return records;
  }
};

TEST_F(ParallelRunEndToEnd, SixteenBoardsAtOnceLeaveTheRecordsOfTheRunInTurnInTheSlowestBoardsTime) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "32 boards take about ten minutes in a sanitizer build; the run controller's "
                  "boards-at-once test covers the same paths there";
#endif
  MakeStation();
  const StationRecords inTurn = RunStation({"/CMD"});
  ClearStation();
  MakeStation();
  const StationRecords atOnce = RunStation({"/CMD", "/j:16"});

  EXPECT_EQ(inTurn.exitCode, 3);  // a Pass verdict beside failed boards
  EXPECT_EQ(atOnce.exitCode, inTurn.exitCode);
  EXPECT_EQ(atOnce.resultLog, inTurn.resultLog);
  EXPECT_EQ(atOnce.logRecords, inTurn.logRecords);
  EXPECT_EQ(atOnce.historyMultiset, inTurn.historyMultiset)
      << Difference(atOnce.historyMultiset, inTurn.historyMultiset);
  ASSERT_EQ(atOnce.flashes.size(), inTurn.flashes.size());
  for (std::size_t i = 0; i < kBoards; ++i)
    EXPECT_TRUE(atOnce.flashes[i] == inTurn.flashes[i]) << "board " << i;
  ASSERT_EQ(inTurn.logRecords.size(), kBoards);
  EXPECT_NE(inTurn.logRecords[kGrantNeverBoard].find("\tFail\tFail\t"), std::string::npos);
  EXPECT_NE(inTurn.logRecords[kProgramFailsBoard].find("\tFail\tFail\t"), std::string::npos);
  EXPECT_NE(inTurn.logRecords[kByteProgramBoard].find("\tPass\tPass\t"), std::string::npos);

  // The station's time before the boards is the same in both runs; then the
  // run in turn adds every board's time and the run at once its slowest's.
  ASSERT_EQ(inTurn.updateMs.size(), kBoards);
  ASSERT_EQ(atOnce.updateMs.size(), kBoards);
  const long before = inTurn.stationMs - std::accumulate(inTurn.updateMs.begin(), inTurn.updateMs.end(), 0L);
  const long slowest = *std::max_element(atOnce.updateMs.begin(), atOnce.updateMs.end());
  EXPECT_LE(std::labs(atOnce.stationMs - (before + slowest)), static_cast<long>(kBoards) + 2)
      << "in turn " << inTurn.stationMs << " ms, at once " << atOnce.stationMs << " ms, slowest board "
      << slowest << " ms";

  // Their records tell the same boards; the run records, the same run in
  // the modeled time each took.
  EXPECT_EQ(BoardFactsOf(atOnce.records), BoardFactsOf(inTurn.records));
  ASSERT_EQ(inTurn.records.runs.size(), 1u);
  ASSERT_EQ(atOnce.records.runs.size(), 1u);
  const RunRecord& turnRun = inTurn.records.runs[0];
  const RunRecord& onceRun = atOnce.records.runs[0];
  EXPECT_EQ(turnRun.run.options.jobs, 1);
  EXPECT_EQ(onceRun.run.options.jobs, 16);
  EXPECT_EQ(onceRun.tally, turnRun.tally);
  EXPECT_EQ(onceRun.passed, turnRun.passed);
  ASSERT_TRUE(turnRun.time.modeledMs && onceRun.time.modeledMs);
  EXPECT_LE(*turnRun.time.modeledMs, static_cast<uint64_t>(inTurn.stationMs));
  EXPECT_GE(*turnRun.time.modeledMs,
            static_cast<uint64_t>(std::accumulate(inTurn.updateMs.begin(), inTurn.updateMs.end(), 0L)));
  EXPECT_LE(*onceRun.time.modeledMs, static_cast<uint64_t>(atOnce.stationMs));
  EXPECT_GE(*onceRun.time.modeledMs, static_cast<uint64_t>(slowest));
}

// A station that lets only one worker thread start (as a system at its
// process limit): the run says so and goes on with that one, which works
// on both boards; the records are those of a run that passed.
TEST_F(EndToEnd, AWorkerTheSystemRefusesLeavesItsBoardsToTheOneThatStarted) {
  UseDefaultMachine();
  const std::vector<uint8_t> before0 = Flash(0);
  const std::vector<uint8_t> before1 = Flash(1);
  machine.Write("machine.json", WithHostThreads(machine.Read("machine.json"), 1));

  const TamselwinResult result = Run({"/J:2"});

  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("Cannot start worker 2 of 2 ("), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("); the run goes on with 1"), std::string::npos) << result.err;
  ExpectUpdatedKeepingTables(before0, Flash(0));
  ExpectUpdatedKeepingTables(before1, Flash(1));
  EXPECT_EQ(LogRecords(), (std::vector<std::string>{Record(0, "241224000002", 3, "Pass"),
                                                    Record(1, "241224000002", 4, "Pass")}));
  EXPECT_EQ(work.Read("result.log"), "Pass\r\n");
  ExpectNoCarriedFileLeft();
  ExpectRecordsAgreeWithTheLogs(work, {0});
}

}  // namespace
}  // namespace tamsel
