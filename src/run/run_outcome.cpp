/*
 * Turns the scanned device table and the run's tally into counts and text. CountBoards sorts each
 * found device by whether the run tallied it and whether its status is a pass. RunSummaryLine
 * builds on CountBoards, adds the tallied devices that did not pass, and names the firmware
 * written. DeviceOutcomeLine and the summary both use DeviceLocation for the bus, device and
 * function.
 */
#include "run/run_outcome.h"

#include <cstdio>

#include "run/op_status.h"

namespace tamsel {

namespace {

// The firmware the run wrote: the passed file's identity when an update was
// made on at least one device.
std::string FirmwareWritten(const ProductionState& state, const Tally& tally) {
  // A firmware identity is reported only when an update was chosen and the file check passed;
  // otherwise the loop never runs and "none" is returned.
  const bool updated = UpdateChosen(state.m_pINI) && state.firmware.iCheckFwStatus == kCheckFwPassed;
  // The loop stops at the first tallied device, capped by both the host count and kMaxDevices.
  for (std::size_t i = 0; updated && i < state.devices.uc584Host && i < kMaxDevices; ++i) {
    if (tally.counted[i]) {
      return state.firmware.identity;
    }
  }
  return "none";
}

}  // namespace

std::string DeviceLocation(const DeviceSlot& slot) {
  char text[16];
  // Lower-case hex, two digits for bus and device: bus 5, device 0, function 0 gives "05:00.0".
  std::snprintf(text, sizeof text, "%02x:%02x.%x", slot.bus, slot.device, slot.function);
  return text;
}

std::string DeviceOutcomeLine(std::size_t index, const DeviceSlot& slot) {
  // An empty chip name, for example when no chip was identified, prints as "None".
  const char* chip = slot.chipNameText[0] != '\0' ? slot.chipNameText.data() : "None";
  return "Dev[" + std::to_string(index) + "] " + DeviceLocation(slot) + " " + chip + ": " +
         OpStatusMessage(slot.status) + " (" + std::to_string(slot.status) + ")";
}

BoardCounts CountBoards(const DeviceTable& devices, const Tally& tally) {
  BoardCounts counts;
  for (std::size_t i = 0; i < devices.uc584Host && i < kMaxDevices; ++i) {
    // An untallied device counts as not worked on whatever its status holds, so unselected or
    // refused boards never count as failed.
    if (!tally.counted[i]) {
      ++counts.notWorkedOn;
    } else if (IsPassStatus(devices.slots[i].status)) {
      ++counts.passed;
    } else {
      ++counts.failed;
    }
  }
  return counts;
}

std::string RunSummaryLine(const ProductionState& state, const Tally& tally) {
  const BoardCounts counts = CountBoards(state.devices, tally);
  std::string failed;
  for (std::size_t i = 0; i < state.devices.uc584Host && i < kMaxDevices; ++i) {
    const DeviceSlot& slot = state.devices.slots[i];
    if (tally.counted[i] && !IsPassStatus(slot.status)) {
      // The ", " separator goes only before the second and later entries.
      failed += (failed.empty() ? "" : ", ") + ("Dev[" + std::to_string(i) + "] " + DeviceLocation(slot));
    }
  }
  return "Run: " + std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed, " +
         std::to_string(counts.notWorkedOn) +
         " not worked on; failed: " + (failed.empty() ? "none" : failed) +
         "; firmware written: " + FirmwareWritten(state, tally);
}

}  // namespace tamsel
