#pragma once
// The machine-readable records beside the Parts' files: one board record per
// controller a run worked on (or refused by the version restriction), and one
// run record at the run's end, each one JSON object on its own line of
// "tamselwin-records.jsonl" in the records directory (docs/records.md). A run
// fills a RunContext once, a BoardRecord per controller and a RunRecord at
// its end, and appends each (files/records_file.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/local_clock.h"

namespace tamsel {

inline constexpr const char* kRecordsFileName = "tamselwin-records.jsonl";

// The schema these types are written in; a reader skips records of a later one.
inline constexpr int kRecordSchemaVersion = 1;

// What a run does to each controller, from the settings' operation keys.
enum class RecordOperation {
  kNone,                   // no operation chosen
  kErase,                  // erase and blank check
  kUpdate,                 // the whole image
  kRegisterTable,          // only the image's first 256 bytes
  kEraseAndUpdate,         // erase, then the whole image
  kEraseAndRegisterTable,  // erase, then the register table
};

// "pass" (status 5 or 10), "fail", or "none" (refused by the version restriction).
enum class BoardOutcome { kPass, kFail, kNone };

// Six firmware version bytes (running: configuration bytes 0xF0-0xF5; stored:
// the flash's firmware area), written as 12 upper-case hex digits.
using FirmwareVersion = std::array<uint8_t, 6>;

// The options that shaped a run.
struct RunOptionsRecord {
  RecordOperation operation = RecordOperation::kNone;
  int jobs = 1;                             // /J:n
  bool fast = false;                        // /FAST
  std::optional<std::string> versionLimit;  // /L version (or the INI file's), when the restriction applies
  bool operator==(const RunOptionsRecord&) const = default;
};

// What every record of one run shares.
struct RunContext {
  std::string runId;           // files/run_identifier.h
  std::string station;         // files/station_name.h
  std::string programVersion;  // "2.0.5.1"
  bool simulated = false;      // TAMSEL_SIM: modeled times are given
  RunOptionsRecord options;
  bool operator==(const RunContext&) const = default;
};

// One duration: real milliseconds, and on the simulator the modeled ones.
struct StepTime {
  uint64_t realMs = 0;
  std::optional<uint64_t> modeledMs;
  bool operator==(const StepTime&) const = default;
};

struct ChipRecord {
  std::array<uint8_t, 3> jedec{};  // as answered to 0x9F (or 0xAB)
  std::string name;                // the chip table's name, "Unknown" for a chip not in it
  uint32_t sizeKiB = 0;            // the table's size, or the default size for a chip not in it
  bool supported = false;          // found in the chip table
  bool operator==(const ChipRecord&) const = default;
};

// The firmware image file of a run.
struct ImageRecord {
  std::string file;   // the name the file check opened
  uint64_t size = 0;  // bytes
  uint32_t crc32 = 0;
  bool operator==(const ImageRecord&) const = default;
};

// The steps of one board's work; a step that did not run is absent.
struct BoardTimes {
  std::optional<StepTime> erase;
  std::optional<StepTime> blankCheck;
  std::optional<StepTime> program;
  std::optional<StepTime> verify;
  StepTime board;  // the whole board, from its start to its outcome
  bool operator==(const BoardTimes&) const = default;
};

struct BoardRecord {
  RunContext run;
  LocalDateTime started;
  LocalDateTime ended;
  unsigned slot = 0;  // index in the device table
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  std::optional<ChipRecord> chip;  // absent when no chip was detected
  FirmwareVersion runningBefore{};
  std::optional<FirmwareVersion> storedBefore;  // absent when the flash held none
  std::optional<FirmwareVersion> storedAfter;   // read back after the work; absent when not read
  std::optional<ImageRecord> image;             // absent when no image was used
  RecordOperation operation = RecordOperation::kNone;
  uint32_t statusCode = 0;  // the OpStatus
  std::string statusMessage;
  unsigned attempts = 0;  // attempts the work used (0: none made)
  BoardOutcome outcome = BoardOutcome::kNone;
  BoardTimes times;
  bool operator==(const BoardRecord&) const = default;
};

struct RunTally {
  unsigned boards = 0;  // board records of the run
  unsigned passed = 0;
  unsigned failed = 0;
  unsigned none = 0;
  bool operator==(const RunTally&) const = default;
};

struct RunRecord {
  RunContext run;
  LocalDateTime started;
  LocalDateTime ended;
  std::optional<ImageRecord> image;
  bool passed = false;  // the verdict result.log holds
  RunTally tally;
  int exitCode = 0;
  StepTime time;  // the whole run; modeled: the simulated station's time
  bool operator==(const RunRecord&) const = default;
};

}  // namespace tamsel
