#pragma once
// The parallel run (/J:n with n > 1): up to n of the run's devices worked on
// at once, one worker each, every worker with its controller's window,
// grant and chip and its own copy of the loaded image. The dialog's thread
// makes every view call the workers hand it, counts each outcome as it comes
// and pumps the window messages meanwhile. Under /CMD the console shows the
// run's overall progress: the mean of the devices' update percentages, a
// device whose work is over counting 100.
//
// A worker takes no further board once an interrupt came. A worker the
// system refuses to start is reported, and the run goes on with those that
// started. An error that escapes a board's work fails that board only. A
// worker's trace lines begin with its board's name ("Dev[3] ").
//
// Under the fast protocol each worker works through a driver session of its
// own. On a simulated machine each worker's devices run on a line of modeled
// time of their own, which starts where the run started (or where the
// worker's previous device ended): boards worked on at once overlap in
// modeled time as far as what they share lets them.

#include <cstddef>
#include <vector>

#include "run/board_ledger.h"
#include "run/device_run.h"
#include "run/run_records.h"

namespace tamsel {

// Works on `devices` (indexes in slot order, each one WillWorkOn accepted)
// with up to `jobs` workers; returns when all are done, with how many of
// the devices (from the first) were handed out: all of them, fewer after an
// interrupt, none when no worker could be started. The tally ends as a
// one-after-another run's would; each start and end is noted in `ledger`,
// and each device's record goes to `records` as its outcome is counted.
std::size_t WorkOnDevicesAtOnce(ProductionState& state, const std::vector<std::size_t>& devices, int jobs,
                                RunDialog& dialog, Tally& tally, BoardLedger& ledger, RunRecords& records);

}  // namespace tamsel
