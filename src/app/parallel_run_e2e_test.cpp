// End-to-end: a 16-board station worked on with /J:16, with the plain and
// with the fast protocol (/FAST), leaves the same chips and records as the
// one-after-another run of the same station, and its modeled time keeps the
// honest clock's bounds.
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
  long busyMs = 0;              // every board's requests' latencies (modeled-time.json)
  uint64_t configRequests = 0;  // every board's configuration requests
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

// A number of each controller in modeled-time.json, added up.
uint64_t Sum(const std::string& text, const std::string& key) {
  const std::regex pattern("\"" + key + "\": (\\d+)");
  uint64_t sum = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    sum += std::stoull((*it)[1].str());
  }
  return sum;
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
    const std::string modeledTime = machine.Read(sim::kModeledTimeFileName);
    records.stationMs = Number(modeledTime, std::regex(R"("station_ms": (\d+))"));
    records.busyMs = static_cast<long>(Sum(modeledTime, "busy_ms"));
    records.configRequests = Sum(modeledTime, "config_requests");
    ExpectRecordsAgreeWithTheLogs(work, {records.exitCode});
    records.records = Records();
    return records;
  }
};

// The clock's bounds (each board's requests took at least a microsecond of
// the one configuration mechanism per configuration request): in turn the
// station adds every board's time; with /J:16 the one driver session served
// every request one at a time; with /J:16 /FAST the boards overlap, so the
// station is far quicker than in turn.
TEST_F(ParallelRunEndToEnd, SixteenBoardsAtOnceLeaveTheRecordsOfTheRunInTurn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "48 boards take about a quarter of an hour in a sanitizer build; the run controller's "
                  "boards-at-once test covers the same paths there";
#endif
  MakeStation();
  const StationRecords inTurn = RunStation({"/CMD"});
  EXPECT_EQ(inTurn.exitCode, 3);  // a Pass verdict beside failed boards
  ASSERT_EQ(inTurn.logRecords.size(), kBoards);
  EXPECT_NE(inTurn.logRecords[kGrantNeverBoard].find("\tFail\tFail\t"), std::string::npos);
  EXPECT_NE(inTurn.logRecords[kProgramFailsBoard].find("\tFail\tFail\t"), std::string::npos);
  EXPECT_NE(inTurn.logRecords[kByteProgramBoard].find("\tPass\tPass\t"), std::string::npos);
  ASSERT_EQ(inTurn.updateMs.size(), kBoards);
  const long before = inTurn.stationMs - std::accumulate(inTurn.updateMs.begin(), inTurn.updateMs.end(), 0L);
  ASSERT_EQ(inTurn.records.runs.size(), 1u);
  const RunRecord& turnRun = inTurn.records.runs[0];
  EXPECT_EQ(turnRun.run.options, (RunOptionsRecord{RecordOperation::kUpdate, 1, false, std::nullopt}));
  ASSERT_TRUE(turnRun.time.modeledMs.has_value());
  EXPECT_LE(*turnRun.time.modeledMs, static_cast<uint64_t>(inTurn.stationMs));
  EXPECT_GE(*turnRun.time.modeledMs,
            static_cast<uint64_t>(std::accumulate(inTurn.updateMs.begin(), inTurn.updateMs.end(), 0L)));

  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "/J:16 /FAST" : "/J:16");
    ClearStation();
    MakeStation();
    const StationRecords atOnce = RunStation(fast ? std::vector<std::string>{"/CMD", "/j:16", "/fast"}
                                                  : std::vector<std::string>{"/CMD", "/j:16"});
    EXPECT_EQ(atOnce.exitCode, inTurn.exitCode);
    EXPECT_EQ(atOnce.resultLog, inTurn.resultLog);
    EXPECT_EQ(atOnce.logRecords, inTurn.logRecords);
    EXPECT_EQ(atOnce.historyMultiset, inTurn.historyMultiset)
        << Difference(atOnce.historyMultiset, inTurn.historyMultiset);
    ASSERT_EQ(atOnce.flashes.size(), inTurn.flashes.size());
    for (std::size_t i = 0; i < kBoards; ++i)
      EXPECT_TRUE(atOnce.flashes[i] == inTurn.flashes[i]) << "board " << i;

    // Since the machine was loaded; each controller's figure is cut to whole ms.
    const auto configMs = static_cast<long>(atOnce.configRequests / 1000);  // 1 us each
    EXPECT_GE(atOnce.stationMs, configMs) << "one configuration mechanism";
    if (fast) {
      EXPECT_LT(atOnce.stationMs - before, (inTurn.stationMs - before) / 4)
          << "sessions of their own overlap";
    } else {
      EXPECT_GE(atOnce.stationMs + static_cast<long>(kBoards), atOnce.busyMs)
          << "one session, one request at a time";
    }

    // Their records tell the same boards; the run records, the same run in
    // the modeled time it took.
    EXPECT_EQ(BoardFactsOf(atOnce.records), BoardFactsOf(inTurn.records));
    ASSERT_EQ(atOnce.records.runs.size(), 1u);
    const RunRecord& onceRun = atOnce.records.runs[0];
    EXPECT_EQ(onceRun.run.options, (RunOptionsRecord{RecordOperation::kUpdate, 16, fast, std::nullopt}));
    EXPECT_EQ(onceRun.tally, turnRun.tally);
    EXPECT_EQ(onceRun.passed, turnRun.passed);
    ASSERT_TRUE(onceRun.time.modeledMs.has_value());
    EXPECT_LE(*onceRun.time.modeledMs, static_cast<uint64_t>(atOnce.stationMs));
    if (fast) {
      EXPECT_LT(*onceRun.time.modeledMs, *turnRun.time.modeledMs / 4) << "sessions of their own overlap";
    }
  }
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
