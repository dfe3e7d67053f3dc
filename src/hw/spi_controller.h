#pragma once
// A controller's SPI register window (BAR0 + 0x1000) and its one transfer
// primitive: 1 to 4 bytes between the data register and the flash, with the
// chip select held between transfers.
//
// Two protocols. The plain one: every register access is a driver request
// preceded by SpiControllerEnsureD0, which walks the capability list to the
// power-management entry each time. The fast one (/FAST; the window follows
// it when it is opened while the driver connection uses it):
// - the power-management entry is found once, when the window opens, and a
//   power-state check is one read of its control/status byte. It is made
//   when a flash command begins (select) and when it ends (deselect), not
//   before every register access, and when the controller's control register
//   reads all ones (what a function out of D0 answers). A controller found
//   out of D0 is put back in D0; found so at the end of a command or in the
//   middle of one, the command counts as failed (failedCommands), and the
//   chip select is released again;
// - the ready wait before a transfer is skipped when the previous transfer's
//   completion wait saw the controller idle and nothing but that transfer's
//   own data read reached the window since;
// - a transfer that does not complete fails its command too.
// The callers (the flash commands and the update engine) end the work of a
// failed command at once and let their own attempts take over; the plain
// protocol never counts a failed command.

#include <cstdint>

namespace tamsel {

struct SpiController {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint32_t barBase = 0;  // BAR0 & 0xFFFFFFF1
  uint32_t window = 0;   // mapped address of barBase + 0x1000; 0 when closed
  // The fast protocol's state; the plain protocol leaves it as it is.
  bool fast = false;
  uint8_t powerStatus = 0;      // offset of the power-management control/status byte; 0: none
  bool idleSeen = false;        // see the ready wait above
  uint32_t failedCommands = 0;  // counts up, never down
};

// Register offsets inside the window and control values.
inline constexpr uint32_t kSpiWindowOffset = 0x1000;
inline constexpr uint32_t kSpiDataRegister = 0xB00;
inline constexpr uint32_t kSpiControlRegister = 0xB04;
inline constexpr uint32_t kSpiGrantRegister = 0xB06;
inline constexpr uint32_t kSpiConfigRegister = 0xB11;
inline constexpr uint8_t kSpiControlStartBusy = 0x20;
inline constexpr uint8_t kSpiControlWrite = 0x08;
inline constexpr uint8_t kSpiControlChipRelease = 0x10;
inline constexpr uint8_t kSpiGrantRequest = 0x01;
inline constexpr uint8_t kSpiGrantGranted = 0x02;

// True when the window is open. A power-state check that does not end (the
// function stopped answering, or its capability list loops) counts as a
// window that failed to open: it is unmapped again and false returned.
bool SpiControllerInit(uint8_t bus, uint8_t device, uint8_t function, SpiController& controller);
// Brings the function back to D0 when its power-management capability says
// it left it. The capability list is followed for at most 48 entries; false
// when it did not end within them (nothing is written then). The fast
// protocol's check reads the control/status byte found at opening instead.
bool SpiControllerEnsureD0(const SpiController& controller);
bool SpiControllerWaitReady(SpiController& controller);
bool SpiControllerRead(SpiController& controller, uint8_t* destination, uint32_t count);
bool SpiControllerWrite(SpiController& controller, const uint8_t* source, uint32_t count);
void SpiControllerSelect(SpiController& controller);
void SpiControllerDeselect(SpiController& controller);

// The tick count of work on this controller: its own modeled time on the
// simulator, which its time-outs are measured in.
uint32_t ControllerTickCountMs(const SpiController& controller);

// One byte register of the window, with the power-state check before it
// under the plain protocol (used by the grant routines of the flash layer).
uint8_t SpiControllerReadRegister8(SpiController& controller, uint32_t offset);
void SpiControllerWriteRegister8(SpiController& controller, uint32_t offset, uint8_t value);
// The fast protocol's check after a piece of work outside a flash command
// (the grant): false when the controller was found out of D0 (it is put
// back). Always true under the plain protocol, whose checks come before
// every access.
bool SpiControllerStayedInD0(SpiController& controller);

}  // namespace tamsel
