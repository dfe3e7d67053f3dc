/*
 * Produces the sample line's records from one std::mt19937 seeded from the line, so equal
 * SampleLine values give equal output. MakeSampleRecords walks stations, days and runs.
 * SampleBoard draws each board from the weighted tables through Weighted, and At turns a day's
 * millisecond clock into a LocalDateTime. All draws share the one generator in a fixed order, so
 * adding or reordering a draw changes every later record.
 */
#include "records_support/record_sample.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "files/record_json.h"
#include "files/run_identifier.h"
#include "run/op_status.h"

namespace tamsel {

namespace {

struct SampleChip {
  ChipRecord chip;
  unsigned weight;
};

// The line's chip mix: mostly one chip, a few others, now and then a chip
// the table does not know.
const SampleChip kChips[] = {
    {{{0xEF, 0x30, 0x13}, "W25X40CL", 512, true}, 70},
    {{{0xC2, 0x20, 0x13}, "MX25L4006E", 512, true}, 18},
    {{{0xC8, 0x40, 0x13}, "GD25D40", 512, true}, 10},
    {{{0xC2, 0x20, 0x14}, "Unknown", 512, false}, 2},
};

// The firmware the boards arrive with.
const FirmwareVersion kArriving[] = {{0x24, 0x12, 0x24, 0x00, 0x00, 0x02},
                                     {0x24, 0x05, 0x30, 0x00, 0x00, 0x01}};
// Stored after every passing board; it equals kDefaultFwVersion of the image builder.
constexpr FirmwareVersion kCarried = {0x25, 0x06, 0x13, 0x00, 0xBC, 0x00};

// Failure causes and how often each comes, most often first.
struct SampleFailure {
  uint32_t status;
  unsigned weight;
};
// Status codes with weights that sum to 100, like the chip weights, so status 9 comes in about 55
// of every 100 failures.
constexpr SampleFailure kFailures[] = {{9, 55}, {2, 20}, {3, 12}, {4, 8}, {6, 5}};

constexpr uint64_t kBoardModeledMs = 10737;  // one W25X40CL update with the 256 KiB image
constexpr uint64_t kMsPerDay = 24ULL * 3600 * 1000;

// Picks a row with probability weight/total by subtracting weights from a pick in 0..total-1. With
// kChips, pick 85 passes W25X40CL (85 ≥ 70), becomes 15 and lands in MX25L4006E (15 < 18).
template <typename Row, std::size_t N>
const Row& Weighted(const Row (&rows)[N], std::mt19937& random) {
  unsigned total = 0;
  for (const Row& row : rows) {
    total += row.weight;
  }
  unsigned pick = std::uniform_int_distribution<unsigned>(0, total - 1)(random);
  for (const Row& row : rows) {
    if (pick < row.weight) {
      return row;
    }
    pick -= row.weight;
  }
  return rows[0];
}

// Turns a millisecond offset into clock fields on firstDay's date moved by dayIndex days;
// 22,000,000 ms gives 06:06:40.000.
LocalDateTime At(const LocalDateTime& day, int dayIndex, uint64_t msOfDay) {
  LocalDateTime when = day;
  when.day = static_cast<uint8_t>(day.day + dayIndex);  // the sample stays inside one month
  msOfDay %= kMsPerDay;
  when.hour = static_cast<uint8_t>(msOfDay / 3600000);
  when.minute = static_cast<uint8_t>(msOfDay / 60000 % 60);
  when.second = static_cast<uint8_t>(msOfDay / 1000 % 60);
  when.millisecond = static_cast<uint16_t>(msOfDay % 1000);
  return when;
}

// One board of a run: its outcome, chip, versions and times.
BoardRecord SampleBoard(const RunContext& run, unsigned slot, std::mt19937& random, const SampleLine& line) {
  BoardRecord board;
  board.run = run;
  board.slot = slot;
  // Slot 0 sits on bus 3, and every fifth slot (4, 9, 14) reports device 0x5845.
  board.bus = static_cast<uint8_t>(3 + slot);
  board.vendorId = 0x1E9C;
  board.deviceId = slot % 5 == 4 ? 0x5845 : 0x5844;
  board.chip = Weighted(kChips, random).chip;
  // One board in five arrives running kArriving[1].
  board.runningBefore = kArriving[std::uniform_int_distribution<int>(0, 4)(random) == 0 ? 1 : 0];
  board.storedBefore = board.runningBefore;
  board.image = ImageRecord{"1300BC00.ROM", 262144, 0x5A17C0DE};
  board.operation = run.options.operation;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  const double roll = chance(random);
  std::normal_distribution<double> spread(1.0, 0.03);
  // The spread is about 3 percent and never goes below 80 percent, so a draw of 1.02 gives 10951
  // ms.
  uint64_t modeled =
      static_cast<uint64_t>(static_cast<double>(kBoardModeledMs) * std::max(0.8, spread(random)));
  // With the default shares, a roll below 0.01 is refused (1 ms, no attempts), a roll below 0.05
  // fails, and any higher roll passes.
  if (roll < line.refusedShare) {
    board.statusCode = 17;
    board.attempts = 0;
    modeled = 1;
  } else if (roll < line.refusedShare + line.failureShare) {
    board.statusCode = Weighted(kFailures, random).status;
    board.attempts = board.statusCode == 9 ? 3 : 1;
    // Status 2 takes 9000 ms, status 9 three attempts' time, and any other failure a quarter of
    // the time.
    modeled = board.statusCode == 2 ? 9000 : board.statusCode == 9 ? 3 * modeled : modeled / 4;
  } else {
    board.statusCode = 10;
    board.attempts = 1;
  }
  board.statusMessage = OpStatusMessage(board.statusCode);
  board.outcome = board.statusCode == 10   ? BoardOutcome::kPass
                  : board.statusCode == 17 ? BoardOutcome::kNone
                                           : BoardOutcome::kFail;
  // Only status 10 and status 9 get step times, which split the modeled time 45/10/30/15 percent;
  // 10000 ms gives erase {56, 4500}.
  if (board.statusCode == 10 || board.statusCode == 9) {
    board.storedAfter =
        board.statusCode == 10 ? kCarried : FirmwareVersion{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    board.times.erase = StepTime{modeled * 45 / 1000 / 8, modeled * 45 / 100};
    board.times.blankCheck = StepTime{modeled * 10 / 1000 / 8, modeled * 10 / 100};
    board.times.program = StepTime{modeled * 30 / 1000 / 8, modeled * 30 / 100};
    board.times.verify = StepTime{modeled * 15 / 1000 / 8, modeled * 15 / 100};
  }
  // The second value sets the board's end time in MakeSampleRecords; the first is the time over
  // 80, plus one so it is never zero.
  board.times.board = StepTime{modeled / 8 / 10 + 1, modeled};
  return board;
}

}  // namespace

std::string SampleStationName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "LINE-A-%02d", index + 1);
  return name;
}

void MakeSampleRecords(
    const SampleLine& line,
    const std::function<void(const std::string& station, const std::string& record)>& sink) {
  std::mt19937 random(line.seed);
  for (int s = 0; s < line.stations; ++s) {
    const std::string station = SampleStationName(s);
    for (int day = 0; day < line.days; ++day) {
      // Each day's first run starts at firstDay's hour and minute plus up to ten minutes.
      uint64_t clock = (line.firstDay.hour * 3600ULL + line.firstDay.minute * 60ULL) * 1000 +
                       std::uniform_int_distribution<uint64_t>(0, 600000)(random);
      for (int left = line.boardsPerStationDay; left > 0;) {
        RunContext run;
        RunIdentifierBytes id{};
        std::generate(id.begin(), id.end(), [&random] { return static_cast<uint8_t>(random()); });
        run.runId = FormatRunIdentifier(id);
        run.station = station;
        run.programVersion = "2.0.5.1";
        run.simulated = true;
        run.options.operation = RecordOperation::kUpdate;
        run.options.jobs = 16;
        // Each run takes a draw of 8 to 16 boards, capped by what is left of the day's count.
        const int boards = std::min(left, std::uniform_int_distribution<int>(8, 16)(random));
        left -= boards;
        RunRecord record;
        record.run = run;
        record.started = At(line.firstDay, day, clock);
        uint64_t longest = 0;
        for (int b = 0; b < boards; ++b) {
          BoardRecord board = SampleBoard(run, static_cast<unsigned>(b), random, line);
          board.started = record.started;
          // Every board of a run starts at the run's start and ends after its own modeled time, so
          // the run lasts as long as its slowest board.
          board.ended = At(line.firstDay, day, clock + *board.times.board.modeledMs);
          longest = std::max(longest, *board.times.board.modeledMs);
          ++record.tally.boards;
          record.tally.passed += board.outcome == BoardOutcome::kPass ? 1 : 0;
          record.tally.failed += board.outcome == BoardOutcome::kFail ? 1 : 0;
          record.tally.none += board.outcome == BoardOutcome::kNone ? 1 : 0;
          record.image = board.image;
          sink(station, EncodeRecord(board));
        }
        // A run passes when any one of its boards passed, even if others failed.
        record.passed = record.tally.passed > 0;
        record.exitCode = record.passed ? 0 : 2;
        // The run's record ends 400 ms after its slowest board.
        record.time = StepTime{longest / 8 / 10 + 50, longest + 400};
        record.ended = At(line.firstDay, day, clock + longest + 400);
        sink(station, EncodeRecord(record));
        // The operator changes the boards before the next run.
        clock += longest + 400 + std::uniform_int_distribution<uint64_t>(180000, 420000)(random);
      }
    }
  }
}

}  // namespace tamsel
