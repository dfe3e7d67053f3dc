/*
 * Reads a chip's three ID bytes, repeating any query whose command failed. When the JEDEC reply
 * looks like no chip, it falls back to the signature. It then fills the flash record from the chip
 * table, or as an unknown chip.
 */
#include "flash/spi_flash_detect.h"

#include "flash/spi_flash_chip_table.h"
#include "flash/spi_flash_commands.h"

namespace tamsel {
namespace {

constexpr uint8_t kReadJedecIdOpcode = 0x9F;
constexpr uint8_t kReadSignatureOpcode = 0xAB;
constexpr int kQueryAttempts = 3;

// A query whose command failed (fast protocol) is made again, up to three
// times in all: its reply is not the chip's.
void Query(SpiController& controller, std::span<const uint8_t> command, SpiFlashId& id) {
  for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
    // A rise in the controller's failed-command count during the query marks this reply as not the
    // chip's. After three such tries the loop simply ends, and the caller gets no sign of it.
    const uint32_t failedBefore = controller.failedCommands;
    SpiFlashQuery(controller, command, id);
    if (controller.failedCommands == failedBefore) return;
  }
}

bool NoChipAnswers(const SpiFlashId& id) {
  return id == SpiFlashId{0xFF, 0xFF, 0xFF} || id == SpiFlashId{0x00, 0x00, 0x00};
}

}  // namespace

void SpiFlashReadJedecId(SpiController& controller, SpiFlashId& id) {
  const uint8_t command[] = {kReadJedecIdOpcode};
  Query(controller, command, id);
}

void SpiFlashReadSignature(SpiController& controller, SpiFlashId& id) {
  const uint8_t command[] = {kReadSignatureOpcode, 0x00, 0x00, 0x00};
  Query(controller, command, id);
}

bool SpiFlashDetectSpiFlashRom(SpiFlash& flash) {
  if (flash.controller == nullptr) {
    return false;
  }
  // Seeding with the current ID bytes means a read that delivers nothing leaves them unchanged.
  SpiFlashId id{flash.desc.manufacturerId, flash.desc.memoryType, flash.desc.capacityId};
  SpiFlashReadJedecId(*flash.controller, id);
  if (NoChipAnswers(id)) {
    SpiFlashReadSignature(*flash.controller, id);
  }
  // Stored before the no-answer check, so a failed detection still records the bytes that were
  // read.
  flash.desc.manufacturerId = id[0];
  flash.desc.memoryType = id[1];
  flash.desc.capacityId = id[2];
  if (NoChipAnswers(id)) {
    return false;
  }
  if (const SpiFlashDesc* row = FindSpiFlashChip(id[0], id[1], id[2])) {
    flash.desc = *row;
    flash.supported = 1;
  } else {
    flash.desc = UnknownSpiFlashDesc(id[0], id[1], id[2]);
    flash.supported = 0;
  }
  return true;
}

}  // namespace tamsel
