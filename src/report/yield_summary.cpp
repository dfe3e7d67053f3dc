/*
 * Folds decoded record lines into the summary, one input at a time. Add sorts each line: a decode
 * failure joins the current input's skipped lines under its reason, a run record counts once per
 * run identifier, and a board counts once per run identifier and slot before AddBoard spreads it
 * over the totals and chart tables. The seen_ table spans all inputs, so a repeat is caught in
 * whichever later file holds it and is charged to that file's duplicates.
 */
#include "report/yield_summary.h"

#include <cstdio>
#include <utility>

#include "files/record_time.h"

namespace tamsel {

namespace {

// At most this many line numbers are kept per reason; the count keeps going past it.
constexpr std::size_t kLinesNamed = 5;

// These names are the outcome keys of timeBins; anything other than pass or fail is "none".
const char* OutcomeName(BoardOutcome outcome) {
  return outcome == BoardOutcome::kPass ? "pass" : outcome == BoardOutcome::kFail ? "fail" : "none";
}

// Picks the counter for the outcome by reference, so one increment serves all three cases.
void Count(OutcomeCounts& counts, BoardOutcome outcome) {
  uint64_t& count = outcome == BoardOutcome::kPass   ? counts.passed
                    : outcome == BoardOutcome::kFail ? counts.failed
                                                     : counts.none;
  ++count;
}

// Bus and device as two hex digits, function as one: bus 4, device 0 and function 0 give
// "04:00.0".
std::string Location(const BoardRecord& board) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", board.bus, board.device, board.function);
  return text;
}

}  // namespace

// The six bytes as twelve uppercase hex digits, in stored order.
std::string VersionText(const std::optional<FirmwareVersion>& version) {
  if (!version) {
    return "none";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", (*version)[0], (*version)[1], (*version)[2],
                (*version)[3], (*version)[4], (*version)[5]);
  return text;
}

std::string SkippedDescription(const std::string& reason, const SkippedLines& lines) {
  std::string text = std::to_string(lines.count) + " line(s) skipped, " + reason + " (line ";
  for (std::size_t i = 0; i < lines.firstLines.size(); ++i) {
    text += i == 0 ? "" : ", ";
    text += std::to_string(lines.firstLines[i]);
  }
  text += lines.count > lines.firstLines.size() ? ", ...; " : "; ";
  text += lines.firstDetail;
  text += ")";
  return text;
}

void YieldSummary::BeginInput(const std::string& path) {
  InputReport input;
  input.path = path;
  inputs_.push_back(std::move(input));
}

// Lines added before any BeginInput go to an input with an empty path made here, so Add and
// InputUnreadable always have an input.
InputReport& YieldSummary::Current() {
  if (inputs_.empty()) {
    BeginInput("");
  }
  return inputs_.back();
}

void YieldSummary::InputUnreadable(const std::string& reason) {
  Current().unreadable = reason;
}

uint64_t YieldSummary::skippedLines() const {
  uint64_t count = 0;
  for (const InputReport& input : inputs_) {
    for (const auto& [reason, lines] : input.skipped) {
      count += lines.count;
    }
  }
  return count;
}

uint64_t YieldSummary::unreadableInputs() const {
  uint64_t count = 0;
  for (const InputReport& input : inputs_) {
    count += input.unreadable.empty() ? 0 : 1;
  }
  return count;
}

void YieldSummary::Add(const DecodedRecord& decoded, uint64_t lineNumber) {
  InputReport& input = Current();
  if (const auto* failure = std::get_if<RecordDecodeFailure>(&decoded)) {
    SkippedLines& lines = input.skipped[RecordDecodeFailureName(failure->kind)];
    // The post-increment tests the old count, so only the first line of each reason sets the
    // detail.
    if (lines.count++ == 0) {
      lines.firstDetail = failure->detail;
    }
    if (lines.firstLines.size() < kLinesNamed) {
      lines.firstLines.push_back(lineNumber);
    }
    return;
  }
  // Counts every readable line, duplicates included; the second copy in the tests holds 4 records,
  // 3 of them duplicates.
  ++input.records;
  if (const auto* run = std::get_if<RunRecord>(&decoded)) {
    // operator[] creates the run's entry when it is new; exchange marks the run seen and returns
    // whether it already was.
    bool& seen = seen_[run->run.runId].run;
    if (!std::exchange(seen, true)) {
      ++runs;
    } else {
      ++input.duplicates;
    }
    return;
  }
  const BoardRecord& board = std::get<BoardRecord>(decoded);
  std::bitset<16>& slots = seen_[board.run.runId].slots;
  // A slot outside 0 to 15 is not tracked, and such a board would be added every time it appears.
  if (board.slot < slots.size()) {  // always, from a decoded line
    if (slots.test(board.slot)) {
      ++input.duplicates;
      return;
    }
    slots.set(board.slot);
  }
  AddBoard(board);
}

void YieldSummary::AddBoard(const BoardRecord& board) {
  // The formatted start begins "YYYY-MM-DDTHH", so its first 10 characters give the day and its
  // first 13 the hour: "2026-12-10T09:15:00.000+01:00" gives "2026-12-10" and "2026-12-10T09".
  const std::string started = FormatRecordTime(board.started);
  const std::string& station = board.run.station;
  Count(totals, board.outcome);
  Count(byDayAndStation[{started.substr(0, 10), station}], board.outcome);
  Count(byStation[station], board.outcome);
  ++boardsPerHour[{started.substr(0, 13), station}];
  // A board not worked on still counts in the totals, the day-and-station and station counts, and
  // boards per hour.
  if (board.outcome == BoardOutcome::kNone) {
    return;  // not worked on: no time, chip or firmware of its work
  }
  const StepTime& time = board.times.board;
  // The modeled time is used when the record has one, the real time otherwise; the flags note
  // which kinds have appeared.
  const uint64_t ms = time.modeledMs.value_or(time.realMs);
  (time.modeledMs ? modeledTimes : realTimes) = true;
  // Half-second bins, truncated toward zero: 10700 ms is 10.7 / 0.5 = 21.4, so bin 21; 700 ms
  // gives bin 1.
  const auto bin = static_cast<int64_t>(static_cast<double>(ms) / 1000.0 / kTimeBinSeconds);
  ++timeBins[{bin, OutcomeName(board.outcome)}];
  ++chips[board.chip ? board.chip->name : std::string("no chip detected")];
  // Every worked board counts its version from before, "none" when there was none; a version after
  // counts only when one was read back.
  ++firmware[{VersionText(board.storedBefore), "before"}];
  if (board.storedAfter) {
    ++firmware[{VersionText(board.storedAfter), "after"}];
  }
  if (board.outcome == BoardOutcome::kFail) {
    ++failureCauses[{board.statusCode, board.statusMessage}];
    failedBoards.push_back(FailedBoard{station, FormatRecordTime(board.ended), board.slot, Location(board),
                                       board.statusCode, board.statusMessage, board.run.runId});
  }
}

}  // namespace tamsel
