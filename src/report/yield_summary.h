#pragma once
// What the report shows, gathered from the records of any number of
// stations: yield per day and station, failure causes, time per board,
// boards per hour, the chip and firmware mix, the failed boards, and every
// line that held no readable record. Records seen twice (a records file
// copied to the shared folder more than once) count once: a board is its run
// identifier and slot, a run its run identifier.

#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/record_json.h"
#include "files/records.h"

namespace tamsel {

struct OutcomeCounts {
  uint64_t passed = 0;
  uint64_t failed = 0;
  uint64_t none = 0;
};

struct FailedBoard {
  std::string station;
  std::string ended;  // the record's own time text
  unsigned slot = 0;
  std::string location;
  uint32_t statusCode = 0;
  std::string cause;  // the status message
  std::string runId;
};

// Lines of one input that held no record, by reason, with the first few line numbers.
struct SkippedLines {
  uint64_t count = 0;
  std::vector<uint64_t> firstLines;
  std::string firstDetail;
};

struct InputReport {
  std::string path;
  uint64_t records = 0;
  uint64_t duplicates = 0;
  std::map<std::string, SkippedLines> skipped;  // by reason
  std::string unreadable;                       // why the input could not be read; empty when it could
};

class YieldSummary {
 public:
  static constexpr double kTimeBinSeconds = 0.5;

  // An input (file) begins; what follows belongs to it.
  void BeginInput(const std::string& path);
  void InputUnreadable(const std::string& reason);
  // One line of the current input.
  void Add(const DecodedRecord& decoded, uint64_t lineNumber);

  const std::vector<InputReport>& inputs() const { return inputs_; }
  uint64_t skippedLines() const;
  uint64_t unreadableInputs() const;

  OutcomeCounts totals;
  uint64_t runs = 0;
  std::map<std::pair<std::string, std::string>, OutcomeCounts> byDayAndStation;  // (day, station)
  std::map<std::string, OutcomeCounts> byStation;
  std::map<std::pair<uint32_t, std::string>, uint64_t> failureCauses;     // (code, message)
  std::map<std::pair<int64_t, std::string>, uint64_t> timeBins;           // (bin, outcome)
  std::map<std::pair<std::string, std::string>, uint64_t> boardsPerHour;  // ("YYYY-MM-DDTHH", station)
  std::map<std::string, uint64_t> chips;                                  // chip name
  std::map<std::pair<std::string, std::string>, uint64_t> firmware;       // (version, "before"/"after")
  std::vector<FailedBoard> failedBoards;
  bool modeledTimes = false;  // some board's time is the simulator's modeled time
  bool realTimes = false;     // some board's time is a real station's

 private:
  void AddBoard(const BoardRecord& board);
  InputReport& Current();

  std::vector<InputReport> inputs_;
  // What of each run was seen: one entry a run rather than one a board keeps
  // the memory small over a year of records.
  struct RunSeen {
    bool run = false;
    std::bitset<16> slots;  // slots 0 to 15, as the records give them
  };
  std::unordered_map<std::string, RunSeen> seen_;
};

// "2 line(s) skipped, not JSON (a truncated or garbled line) (line 6, 9; the
// text breaks off or goes wrong at byte 46)": how many lines, why, where, and
// the first one's detail.
std::string SkippedDescription(const std::string& reason, const SkippedLines& lines);

// "25061300BC00", or "none" for a flash that held no version.
std::string VersionText(const std::optional<FirmwareVersion>& version);

}  // namespace tamsel
