#pragma once
// The machine-readable records of one run (files/records.h): a board record
// appended as each board's outcome is known, on the dialog's thread, for
// every board worked on, refused by the version restriction or kept from
// starting by an interrupt; and at the run's end its run record, which the
// program appends once its exit code is decided. A record that cannot be
// written is reported (files/records_file.h) and changes nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/records.h"
#include "run/board_steps.h"
#include "run/production_state.h"

namespace tamsel {

class RunRecords {
 public:
  // Stamps the run's start: its identifier, station, options and times.
  explicit RunRecords(const ProductionState& state);

  // The run's image: the file the check passed, as loaded (before any
  // update keeps a chip's tables in the run's copy). Nothing otherwise.
  void TakeImage(const FirmwareFile& firmware);

  // Appends the record of slot `index` as its work left it: `counted`
  // false for a board not worked on (refused by the restriction).
  void Board(const ProductionState& state, std::size_t index, bool counted, const BoardWork& work);

  // Appends the record of a board an interrupt kept from starting.
  void NotStarted(const ProductionState& state, std::size_t index);

  // The run record with its end stamped now; its verdict and exit code
  // are the caller's to set.
  RunRecord End() const;

 private:
  LocalClock& localClock_;
  TickClock& realClock_;
  RunRecord run_;
  uint32_t realStartMs_ = 0;
  std::optional<uint64_t> modeledStartNs_;
};

// True when the bound hardware is a simulated machine: its times are modeled.
bool OnSimulatedMachine();

}  // namespace tamsel
