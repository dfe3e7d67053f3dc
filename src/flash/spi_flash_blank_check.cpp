/*
 * Checks that the first length bytes of the chip all read 0xFF, and traces the first address that
 * does not. It reads them with a single READ into a buffer of the whole length or, when no buffer
 * can be allocated, with one READ command per byte.
 */
#include "flash/spi_flash_blank_check.h"

#include "flash/spi_flash_commands.h"
#include "platform/trace.h"

namespace tamsel {
namespace {

constexpr const char* kBlankCheckRoutine = "QOR7740BlankCheckSpiFlashRom";

bool BlankCheckFailsAt(uint32_t address) {
  TRACE_MSG(kBlankCheckRoutine, "QOR7730BlankCheckSpiFlashRom: Blank check fail at address 0x%08lX!!!",
            static_cast<unsigned long>(address));
  // Returns false so that each failure path can trace and return in one step.
  return false;
}

}  // namespace

bool QOR7740BlankCheckSpiFlashRom(const SpiFlash& flash, uint32_t length,
                                  const FlashBufferAllocator& allocate) {
  if (FlashBuffer buffer = AllocateWith(allocate, length)) {
    const bool read = SpiFlashRead(flash, buffer.get(), 0, length);
    for (uint32_t address = 0; address < length; ++address) {
      if (buffer[address] != 0xFF) {
        return BlankCheckFailsAt(address);
      }
    }
    // Reached only when every byte read 0xFF; the failure is then placed at length, one past the
    // checked range.
    if (!read) {  // a failed command: what its bytes say is not the chip's word
      return BlankCheckFailsAt(length);
    }
  } else {
    TRACE_MSG(kBlankCheckRoutine, "QOR7740BlankCheckSpiFlashRom: Allocate memory for blank check fail!!!");
    for (uint32_t address = 0; address < length; ++address) {
      uint8_t value = 0;
      if (!SpiFlashRead(flash, &value, address, 1) || value != 0xFF) {
        return BlankCheckFailsAt(address);
      }
    }
  }
  TRACE_MSG(kBlankCheckRoutine, "QOR7730BlankCheckSpiFlashRom: Blank check completed");
  return true;
}

}  // namespace tamsel
