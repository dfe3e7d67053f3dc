#pragma once
// The records of a run that the system ends under it. A closing console, a
// log-off or a shut-down ends the process seconds after it was told, long
// before the boards in flight could finish. While the run works, the closing
// action writes what is known then: the production log with every board as
// far as it got (finished: its status; in flight: failed, as its chip may
// hold part of an image; not started: nothing done), "Fail" in result.log,
// and on standard error and in history.log which boards were left
// unfinished and which were not started. The production log is written
// once: by the closing action or by the run's normal end, whichever comes
// first.

#include <mutex>
#include <string>

#include "hw/device_table.h"
#include "run/board_ledger.h"
#include "run/production_state.h"

namespace tamsel {

class ClosingRecords {
 public:
  // Sets the closing action for this object's life. The state's table,
  // settings, firmware file name and start directory are copied now.
  ClosingRecords(const ProductionState& state, const BoardLedger& ledger);
  // Clears the closing action, after one that runs has ended.
  ~ClosingRecords();
  ClosingRecords(const ClosingRecords&) = delete;
  ClosingRecords& operator=(const ClosingRecords&) = delete;

  // True when the run's normal end is to write the production log: the
  // closing action has not written it, and now never will.
  bool ClaimForNormalEnd();

  // The closing action: writes the records of the run as it stands.
  void Write();

 private:
  std::mutex lock_;
  bool written_ = false;
  const BoardLedger& ledger_;
  DeviceTable devices_;
  IniSettings ini_;
  std::string fileName_;
  std::string startDir_;
  LocalClock& clock_;
  OpStatus unfinished_;  // the status of a board left in flight
};

}  // namespace tamsel
