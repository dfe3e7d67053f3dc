#pragma once
// One device of a run, in the steps a run takes for it: whether it is worked
// on at all, the work (erase and/or update, with its history lines), and its
// outcome counted in the run's tally. The one-after-another run takes the
// steps in turn; a parallel run does the work on a worker and counts the
// outcome on the dialog's thread.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "flash/progress_reporter.h"
#include "run/op_status.h"
#include "run/production_state.h"
#include "run/run_dialog.h"

namespace tamsel {

// The trace routine of the run's messages.
inline constexpr const char* kRunRoutine = "CTamselDlg::OnBnClickedButtonStart";

struct Tally {
  unsigned passes = 0;
  unsigned failures = 0;
  std::string strFW;                        // the last firmware text compared with the restriction
  std::array<bool, kMaxDevices> counted{};  // the devices whose outcome was tallied
};

// A "%s\n" history line and a message-trace line of the same text.
void HistoryAndTrace(const std::string& text);

bool UpdateChosen(const IniSettings& ini);

// True when the device is worked on. A selected slot without a device is
// marked as having none and is not.
bool WillWorkOn(ProductionState& state, std::size_t index);

// What the work on one device left for its tally.
struct DeviceWorkResult {
  bool counted = false;                   // false: the restriction refused it (no tally, no step)
  std::optional<std::string> comparedFw;  // the firmware text compared with the restriction
};

// The work on one device: "Running...", the erase and the update as chosen,
// with `image` as the loaded image (the update keeps the chip's tables in
// it). Writes only the device's own slot; every view call goes to `dialog`.
DeviceWorkResult WorkOnDevice(ProductionState& state, std::size_t index, std::span<uint8_t> image,
                              RunDialog& dialog, const ProgressReporter* console);

// Runs one board's work. An exception that escapes it (no memory left, a
// system resource) fails the board instead of ending the process with
// chips half-written: the board's status becomes the failure of the
// operation it was in (a pass it had already reached stands), and the
// failure is reported on standard error and in the error trace.
DeviceWorkResult GuardBoardWork(ProductionState& state, std::size_t index,
                                const std::function<DeviceWorkResult()>& work);

// The status of a board whose work did not end normally (an error escaped
// it, or the system ends the process under it): the failure of the last
// operation the run chose for it; a pass that operation had reached stands.
OpStatus StatusOfUnfinishedWork(const ProductionState& state, OpStatus status);

// The name of a board in the run's texts: "Dev[3]".
std::string BoardName(std::size_t index);

// The device's outcome after its work: told in words (standard error, and
// standard output under /CMD), and, unless the restriction refused the
// device (`counted` false), its history line, the tally and the run's
// progress bar step to where a run in turn stands after `barDevice`.
void CountOutcome(const ProductionState& state, std::size_t index, bool counted, RunDialog& dialog,
                  Tally& tally, std::size_t barDevice);

}  // namespace tamsel
