#pragma once
// What a run hands the records from its own state: the operation its
// settings choose, a board's outcome from its status, the fields of a found
// controller's slot, and the image file's identity.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/ini_settings.h"
#include "files/records.h"
#include "hw/device_table.h"

namespace tamsel {

// The operation the run's keys choose: an erase when the erase key is 1; an
// update when the update or the register-table key is 1, of the register
// table only when the update key is not 1.
RecordOperation OperationOf(const IniSettings& ini);

// "pass" for statuses 5 and 10, "none" for 17 (refused by the version
// restriction), "fail" for every other status.
BoardOutcome OutcomeOf(uint32_t status);

// The stored version's bytes from its text ("250613_00_BC_00"); nothing for
// "None" or any text that is not six hex bytes.
std::optional<FirmwareVersion> StoredVersionOf(std::string_view flashFwVersionText);

// Slot, location, IDs, chip, running and stored version before the work, from
// slot `index` of the device table. The chip is left absent when the slot's
// chip answered nothing (an ID of all 0x00 or all 0xFF).
void FillFromSlot(BoardRecord& record, std::size_t index, const DeviceSlot& slot);

// The image file's name, size and CRC-32. Take it of the file as loaded,
// before the update keeps a chip's tables in the run's copy.
ImageRecord ImageRecordOf(std::string fileName, std::span<const uint8_t> bytes);

}  // namespace tamsel
