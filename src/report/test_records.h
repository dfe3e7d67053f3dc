/*
 * Builds the board and run records that the report's tests feed in. The station, day in December
 * 2026, slot, status code and run identifier set the fields the report reads; all other fields are
 * fixed.
 */
#pragma once
// Test support: small board and run records for the report's tests, with the
// fields the report reads set from a few arguments.

#include <string>

#include "files/record_json.h"
#include "files/records.h"

namespace tamsel {

// Status 10 is a pass, 17 an outcome of none, any other a fail, each with its message. A modeled
// time marks the run as simulated and gives the board that time beside its 700 ms real time;
// nullopt leaves real time only.
inline BoardRecord TestBoard(const std::string& station, uint8_t day, unsigned slot, uint32_t status,
                             const std::string& runId, std::optional<uint64_t> modeledMs = 10700) {
  BoardRecord board;
  board.run.runId = runId;
  board.run.station = station;
  board.run.programVersion = "2.0.5.1";
  board.run.simulated = modeledMs.has_value();
  // The board starts at 09:15:00 and ends at 09:15:11 on the given day, with a 60-minute offset
  // that the report formats as +01:00.
  board.started = LocalDateTime{2026, 12, day, 9, 15, 0, 0, 60};
  board.ended = LocalDateTime{2026, 12, day, 9, 15, 11, 0, 60};
  board.slot = slot;
  // Bus is 3 plus the slot, so slot 1 gives location "04:00.0".
  board.bus = static_cast<uint8_t>(3 + slot);
  board.vendorId = 0x1E9C;
  board.deviceId = 0x5844;
  board.chip = ChipRecord{{0xEF, 0x30, 0x13}, "W25X40CL", 512, true};
  board.storedBefore = FirmwareVersion{0x24, 0x12, 0x24, 0x00, 0x00, 0x02};
  // Only a passing board carries a version read back after flashing.
  if (status == 10) {
    board.storedAfter = FirmwareVersion{0x25, 0x06, 0x13, 0x00, 0xBC, 0x00};
  }
  board.statusCode = status;
  board.statusMessage = status == 10   ? "Update SPI flash ROM pass."
                        : status == 17 ? "No device to operate."
                        : status == 2  ? "Get SPI control Grant fail."
                                       : "Update SPI flash ROM fail.";
  board.outcome = status == 10   ? BoardOutcome::kPass
                  : status == 17 ? BoardOutcome::kNone
                                 : BoardOutcome::kFail;
  board.times.board = StepTime{700, modeledMs};
  return board;
}

inline RunRecord TestRun(const std::string& station, const std::string& runId) {
  RunRecord run;
  run.run.runId = runId;
  run.run.station = station;
  // One instant serves as both the start and the end.
  run.started = run.ended = LocalDateTime{2026, 12, 10, 9, 15, 0, 0, 60};
  return run;
}

}  // namespace tamsel
