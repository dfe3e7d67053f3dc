#pragma once
// What a run did with the devices it found, beside the records: counted for
// the exit code, and told in words for the operator and the calling script
// (a line per device as its outcome is known, a line summing up the run).

#include <cstddef>
#include <string>

#include "run/device_run.h"
#include "run/production_state.h"

namespace tamsel {

// "05:00.0": the device's bus, device and function as lspci writes them.
std::string DeviceLocation(const DeviceSlot& slot);

// "Dev[1] 05:00.0 W25X40CL: Update SPI flash ROM fail. (9)": the slot, the
// location, the chip and the message of the device's OpStatus with its code.
std::string DeviceOutcomeLine(std::size_t index, const DeviceSlot& slot);

// Passed and failed among the devices the run tallied; every other device
// found was not worked on (not selected, or refused by the restriction).
BoardCounts CountBoards(const DeviceTable& devices, const Tally& tally);

// "Run: 1 passed, 1 failed, 0 not worked on; failed: Dev[1] 04:00.0;
// firmware written: PATH, version V, CRC-32 C" ("none" where nothing failed
// or no firmware was written).
std::string RunSummaryLine(const ProductionState& state, const Tally& tally);

}  // namespace tamsel
