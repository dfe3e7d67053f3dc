/*
 * Builds each flash command from the chip's opcode set and sends it as select, write transfers,
 * release on the controller. Erase and program first send write enable and poll for WEL, then poll
 * until WIP clears within the row's time limit. Read and program compare the controller's
 * failedCommands count before and after to notice a command that failed as a whole.
 */
#include "flash/spi_flash_commands.h"

#include <algorithm>
#include <array>

#include "flash/spi_opcode_sets.h"
#include "hw/hardware_operations.h"
#include "hw/spi_controller.h"

namespace tamsel {
namespace {

// The most bytes one controller transfer carries, and also the length of an opcode plus a 24-bit
// address.
constexpr uint32_t kMaxTransfer = 4;

const SpiOpcodeSet& Ops(const SpiFlash& flash) {
  return SpiOpcodeSetOf(flash.desc.opcodeSet);
}

// Opcode and the address's low 24 bits, most significant first.
std::array<uint8_t, 4> AddressedCommand(uint8_t opcode, uint32_t address) {
  // Bits above 24 are dropped: address 0x123456 gives the opcode, then 0x12, 0x34, 0x56.
  return {opcode, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address)};
}

// Select, one write transfer of 1 to 4 bytes, release.
void SendCommand(const SpiFlash& flash, const uint8_t* bytes, uint32_t length) {
  SpiControllerSelect(*flash.controller);
  SpiControllerWrite(*flash.controller, bytes, length);
  SpiControllerDeselect(*flash.controller);
}

void SendOpcode(const SpiFlash& flash, uint8_t opcode) {
  SendCommand(flash, &opcode, 1);
}

// Polls the status until done(status) or more than limitMs have passed.
template <typename Done>
void PollStatus(const SpiFlash& flash, uint32_t limitMs, Done done) {
  uint8_t status = kSpiStatusNotReady;
  SpiFlashReadStatus(flash, status);
  const uint32_t start = ControllerTickCountMs(*flash.controller);
  while (!done(status)) {
    // Reset before each read because a failed read leaves status untouched; without the reset, a
    // stale WEL or cleared WIP would end the poll.
    status = kSpiStatusNotReady;
    SpiFlashReadStatus(flash, status);
    // Unsigned subtraction keeps the elapsed time right across a tick wrap. The poll ends without
    // saying why, so callers cannot tell a time-out from success.
    if (ControllerTickCountMs(*flash.controller) - start > limitMs) {
      return;
    }
  }
}

}  // namespace

void SpiFlashQuery(SpiController& controller, std::span<const uint8_t> command, std::span<uint8_t> reply) {
  SpiControllerSelect(controller);
  SpiControllerWrite(controller, command.data(), static_cast<uint32_t>(command.size()));
  std::array<uint8_t, kMaxTransfer> received{};
  const auto length = static_cast<uint32_t>(reply.size());
  // The reply is copied only when the read transfer succeeded, so a failed status read keeps the
  // caller's preset value.
  if (SpiControllerRead(controller, received.data(), length)) {
    std::copy_n(received.begin(), std::min<std::size_t>(reply.size(), received.size()), reply.begin());
  }
  SpiControllerDeselect(controller);
}

bool SpiFlashWriteEnable(const SpiFlash& flash) {
  SendOpcode(flash, Ops(flash).wren);
  return true;
}

bool SpiFlashReadStatus(const SpiFlash& flash, uint8_t& status) {
  const uint8_t opcode = Ops(flash).rdsr;
  SpiFlashQuery(*flash.controller, {&opcode, 1}, {&status, 1});
  return true;
}

bool SpiFlashEnableWriteStatus(const SpiFlash& flash) {
  if (flash.desc.needsEwsr == 0) {
    return false;
  }
  SendOpcode(flash, Ops(flash).ewsr);
  return true;
}

bool SpiFlashWriteStatus1(const SpiFlash& flash, uint8_t value) {
  const uint8_t command[] = {Ops(flash).wrsr, value};
  SendCommand(flash, command, sizeof command);
  return true;
}

bool SpiFlashWriteStatus2(const SpiFlash& flash, uint8_t first, uint8_t second) {
  const uint8_t command[] = {Ops(flash).wrsr, first, second};
  SendCommand(flash, command, sizeof command);
  return true;
}

void SpiFlashWaitWriteEnabled(const SpiFlash& flash) {
  PollStatus(flash, kWriteEnableWaitMs, [](uint8_t status) { return (status & kSpiStatusWel) != 0; });
}

void SpiFlashWaitIdle(const SpiFlash& flash, uint32_t limitMs) {
  PollStatus(flash, limitMs, [](uint8_t status) { return (status & kSpiStatusWip) == 0; });
}

bool SpiFlashClearStatusRegister(const SpiFlash& flash) {
  // Chips whose row asks for EWSR get it in place of write enable before the status write.
  if (flash.desc.needsEwsr == 0) {
    SpiFlashWriteEnable(flash);
    SpiFlashWaitWriteEnabled(flash);
  } else {
    SpiFlashEnableWriteStatus(flash);
  }
  // Writing zeros clears the protection bits in one or both status bytes.
  if (flash.desc.statusBytes == 2) {
    SpiFlashWriteStatus2(flash, 0, 0);
  } else {
    SpiFlashWriteStatus1(flash, 0);
  }
  SpiFlashWaitIdle(flash, kStatusWriteWaitMs);
  return true;
}

bool SpiFlashRead(const SpiFlash& flash, uint8_t* destination, uint32_t address, uint32_t length) {
  // An empty read sends no transaction at all.
  if (length == 0) {
    return true;
  }
  const uint32_t failedBefore = flash.controller->failedCommands;
  const auto command = AddressedCommand(Ops(flash).read, address);
  SpiControllerSelect(*flash.controller);
  bool delivered = SpiControllerWrite(*flash.controller, command.data(), kMaxTransfer);
  // The first transfer that fails ends the read: the bytes after it would
  // come from nowhere, and each further transfer would wait out its time-out.
  while (delivered && length > 0) {
    // A length of 10 is read in pieces of 4, 4 and 2.
    const uint32_t piece = std::min(length, kMaxTransfer);
    delivered = SpiControllerRead(*flash.controller, destination, piece);
    destination += piece;
    length -= piece;
  }
  SpiControllerDeselect(*flash.controller);
  // Every transfer may succeed while the command as a whole failed, which shows only as a change
  // in the counter.
  return delivered && flash.controller->failedCommands == failedBefore;
}

bool SpiFlashChipErase(const SpiFlash& flash) {
  SpiFlashWriteEnable(flash);
  SpiFlashWaitWriteEnabled(flash);
  SendOpcode(flash, Ops(flash).chipErase);
  SpiFlashWaitIdle(flash, flash.desc.chipEraseTimeoutMs);
  return true;
}

bool SpiFlashSectorErase(const SpiFlash& flash, uint32_t address) {
  SpiFlashWriteEnable(flash);
  SpiFlashWaitWriteEnabled(flash);
  const auto command = AddressedCommand(Ops(flash).sectorErase, address);
  SendCommand(flash, command.data(), kMaxTransfer);
  // Sector erase waits with the program time limit, while chip erase has its own.
  SpiFlashWaitIdle(flash, flash.desc.programTimeoutMs);
  return true;
}

bool SpiFlashProgram(const SpiFlash& flash, const uint8_t* source, uint32_t address, uint32_t length) {
  // A page size of 0 would never advance; such a row programs byte by byte.
  const uint32_t pageSize = std::max<uint32_t>(flash.desc.pageSize, 1);
  // A reference, so each check below sees failures counted during this call.
  const uint32_t& failed = flash.controller->failedCommands;
  const uint32_t failedBefore = failed;
  while (length > 0) {
    // Keeps each command within one page. With pageSize 256, address 496 and length 100, the first
    // chunk is 256 - 240 = 16 bytes up to 512, and the second is the remaining 84.
    const uint32_t chunk = std::min(length, pageSize - address % pageSize);
    SpiFlashWriteEnable(flash);
    SpiFlashWaitWriteEnabled(flash);
    // A failed command (fast protocol) ends the programming: the bytes of
    // this page would land out of place, and the caller's next attempt
    // erases them.
    if (failed != failedBefore) {
      return false;
    }
    const auto command = AddressedCommand(Ops(flash).pageProgram, address);
    SpiControllerSelect(*flash.controller);
    SpiControllerWrite(*flash.controller, command.data(), kMaxTransfer);
    // Stops sending once a transfer has failed; the check after the wait then returns false.
    for (uint32_t sent = 0; sent < chunk && failed == failedBefore;) {
      const uint32_t piece = std::min(chunk - sent, kMaxTransfer);
      SpiControllerWrite(*flash.controller, source + sent, piece);
      sent += piece;
    }
    SpiControllerDeselect(*flash.controller);
    SpiFlashWaitIdle(flash, flash.desc.programTimeoutMs);
    if (failed != failedBefore) {
      return false;
    }
    source += chunk;
    address += chunk;
    length -= chunk;
  }
  // A length of 0 returns true without sending any command.
  return true;
}

}  // namespace tamsel
