/*
 * Turns a run's own state into record fields. The settings' keys become the operation, and a
 * status becomes the outcome. A device-table slot becomes a board record's location, IDs, chip and
 * versions, and an image's bytes become its name, size and CRC-32. Each function uses only what it
 * is given, so callers may call them in any order.
 */
#include "files/record_sources.h"

#include <algorithm>
#include <cstdio>

#include "image/crc32.h"
#include "image/version_text.h"

namespace tamsel {

namespace {

constexpr uint32_t kPassStatuses[] = {5, 10};
constexpr uint32_t kRefusedByRestriction = 17;

// A chip that returned all three ID bytes as 0x00, or all three as 0xFF, is taken as no answer; a
// mix such as 0xEF, 0x00, 0x00 still counts as one.
bool ChipAnswered(const SpiFlashDesc& desc) {
  const bool allZero = desc.manufacturerId == 0 && desc.memoryType == 0 && desc.capacityId == 0;
  const bool allOnes = desc.manufacturerId == 0xFF && desc.memoryType == 0xFF && desc.capacityId == 0xFF;
  return !allZero && !allOnes;
}

}  // namespace

RecordOperation OperationOf(const IniSettings& ini) {
  const bool erase = ini.erase_all_content_of_spi_flash_rom_only == 1;
  const bool whole = ini.update_qor_584_spi_flash_rom == 1;
  // The register-table key counts only when the update key is not 1, so update 1 with
  // register-table 1 gives kUpdate. A key is on only when it is exactly 1.
  const bool registerTable = !whole && ini.update_qor_584_spi_flash_rom_register_table_only == 1;
  if (whole) {
    return erase ? RecordOperation::kEraseAndUpdate : RecordOperation::kUpdate;
  }
  if (registerTable) {
    return erase ? RecordOperation::kEraseAndRegisterTable : RecordOperation::kRegisterTable;
  }
  return erase ? RecordOperation::kErase : RecordOperation::kNone;
}

BoardOutcome OutcomeOf(uint32_t status) {
  for (const uint32_t pass : kPassStatuses) {
    if (status == pass) {
      return BoardOutcome::kPass;
    }
  }
  return status == kRefusedByRestriction ? BoardOutcome::kNone : BoardOutcome::kFail;
}

std::optional<FirmwareVersion> StoredVersionOf(std::string_view flashFwVersionText) {
  const std::string digits = RemoveUnderscores(flashFwVersionText);
  FirmwareVersion bytes{};
  // Six bytes need twelve digits once the underscores are gone: "250613_00_BC_00" leaves 12 and
  // goes on, while "None" leaves 4 and is refused.
  if (digits.size() != 2 * bytes.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    char end = 0;
    const std::string pair = digits.substr(2 * i, 2);
    // The character check rejects a leading sign or space that %x would accept. One conversion
    // with nothing left for %c confirms that both characters were read as hex.
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
        std::sscanf(pair.c_str(), "%2x%c", &value, &end) != 1) {
      return std::nullopt;
    }
    bytes[i] = static_cast<uint8_t>(value);
  }
  return bytes;
}

void FillFromSlot(BoardRecord& record, std::size_t index, const DeviceSlot& slot) {
  record.slot = static_cast<unsigned>(index);
  record.bus = slot.bus;
  record.device = slot.device;
  record.function = slot.function;
  record.vendorId = slot.controller.vendorId;
  record.deviceId = slot.controller.deviceId;
  const SpiFlashDesc& desc = slot.flash.desc;
  if (ChipAnswered(desc)) {
    std::size_t length = 0;
    // The name ends at the first NUL or at the array's end, so a name that fills the whole array
    // is still taken.
    while (length < desc.name.size() && desc.name[length] != '\0') {
      ++length;
    }
    record.chip = ChipRecord{{desc.manufacturerId, desc.memoryType, desc.capacityId},
                             std::string(desc.name.data(), length),
                             desc.sizeKiB,
                             slot.flash.supported == 1};
  } else {
    record.chip.reset();
  }
  // Only as many registers as a FirmwareVersion holds, six, are copied; any further registers of
  // the slot are dropped.
  std::copy_n(slot.fwVersionRegs.begin(), record.runningBefore.size(), record.runningBefore.begin());
  record.storedBefore = StoredVersionOf(slot.flashFwVersionText.data());
}

ImageRecord ImageRecordOf(std::string fileName, std::span<const uint8_t> bytes) {
  return ImageRecord{std::move(fileName), bytes.size(), Crc32(bytes)};
}

}  // namespace tamsel
