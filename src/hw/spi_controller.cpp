#include "hw/spi_controller.h"

#include <array>
#include <cstring>

#include "hw/controller_time.h"
#include "hw/hardware_operations.h"
#include "platform/pci_config_space.h"
#include "platform/qorio_requests.h"
#include "platform/trace.h"

namespace tamsel {

namespace {

constexpr uint8_t kMemoryAndBusMaster = 0x06;
constexpr uint8_t kPowerStateMask = 0x03;
constexpr uint8_t kBar0Offset = 0x10;
constexpr uint32_t kBarFlagMask = 0xFFFFFFF1u;
constexpr uint8_t kConfigHeaderBytes = 64;
constexpr uint8_t kSpiConfigClearMask = 0xF1;
constexpr uint32_t kReadyTimeoutMs = 1000;
constexpr uint8_t kControlCountMask = 0x07;
constexpr uint8_t kAllOnes = 0xFF;  // what a function out of D0 answers to a register read

uint8_t Config(const SpiController& c, uint8_t offset) {
  return PciReadConfigByte(c.bus, c.device, c.function, offset);
}

bool ValidCount(uint32_t count) {
  return count >= 1 && count <= 4;
}

// Reads the power-management control/status byte at `statusOffset` and puts
// a function out of D0 back (state D0, then memory space and bus master on).
// True when it was in D0.
bool CheckPowerState(const SpiController& controller, uint8_t statusOffset) {
  const uint8_t status = Config(controller, statusOffset);
  if ((status & kPowerStateMask) == 0) return true;
  PciWriteConfigByte(controller.bus, controller.device, controller.function, statusOffset,
                     static_cast<uint8_t>(status & ~kPowerStateMask));
  PciWriteConfigByte(controller.bus, controller.device, controller.function, kPciCommandOffset,
                     kMemoryAndBusMaster);
  return false;
}

// The fast protocol's check; true when the function was in D0.
bool FastCheck(const SpiController& controller) {
  return controller.powerStatus == 0 || CheckPowerState(controller, controller.powerStatus);
}

// The check before a register access: the walk under the plain protocol,
// none under the fast one.
bool CheckBeforeAccess(const SpiController& controller) {
  return controller.fast || SpiControllerEnsureD0(controller);
}

// The fast protocol: finds the power-management entry once; false when the
// walk does not end.
bool FindPowerStatus(SpiController& controller) {
  const CapabilitySearch pm = FindPciCapability(
      kPowerManagementCapabilityId, [&controller](uint8_t offset) { return Config(controller, offset); });
  if (pm.outcome == CapabilitySearch::Outcome::kEndless) return false;
  controller.fast = true;
  if (pm.outcome == CapabilitySearch::Outcome::kFound) {
    controller.powerStatus = static_cast<uint8_t>(pm.offset + kPowerManagementControlOffset);
  }
  return true;
}

// The last step of opening the window: SpiConfig bits 1-3 cleared, each
// access after the power-state check (the fast protocol checks once, before
// both). False when a check did not end.
bool ClearSpiConfigBits(SpiController& controller) {
  uint8_t config = 0;
  if (controller.fast) {
    FastCheck(controller);
  } else if (!SpiControllerEnsureD0(controller)) {
    return false;
  }
  ReadMem(controller.window + kSpiConfigRegister, 1, &config);
  if (!CheckBeforeAccess(controller)) return false;
  const auto cleared = static_cast<uint8_t>(config & kSpiConfigClearMask);
  WriteMem(controller.window + kSpiConfigRegister, 1, &cleared);
  return true;
}

// A command of the fast protocol failed: counted, and the chip released.
void CommandFailed(SpiController& controller) {
  ++controller.failedCommands;
  controller.idleSeen = false;
}

// The chip select released, keeping the control register's other bits.
void ReleaseChip(SpiController& controller) {
  const uint8_t control = SpiControllerReadRegister8(controller, kSpiControlRegister);
  SpiControllerWriteRegister8(controller, kSpiControlRegister, control | kSpiControlChipRelease);
}

// The ready wait before a transfer, skipped under the fast protocol when the
// previous completion wait saw the controller idle and nothing reached the
// window since.
bool ReadyForTransfer(SpiController& controller) {
  return (controller.fast && controller.idleSeen) || SpiControllerWaitReady(controller);
}

// The completion wait after a transfer's start; the fast protocol remembers
// an idle controller and counts a transfer that did not complete as a failed
// command.
bool TransferCompleted(SpiController& controller) {
  const bool completed = SpiControllerWaitReady(controller);
  if (controller.fast) {
    controller.idleSeen = completed;
    if (!completed) CommandFailed(controller);
  }
  return completed;
}

}  // namespace

bool SpiControllerInit(uint8_t bus, uint8_t device, uint8_t function, SpiController& controller) {
  std::array<uint8_t, kConfigHeaderBytes> header{};
  for (uint8_t offset = 0; offset < kConfigHeaderBytes; ++offset) {
    header[offset] = PciReadConfigByte(bus, device, function, offset);
  }
  TRACE_MSG("SpiControllerInit", "SpiControllerInit: PCIGetBusData ");
  controller = SpiController{};
  controller.bus = bus;
  controller.device = device;
  controller.function = function;
  controller.vendorId = static_cast<uint16_t>(header[0] | header[1] << 8);
  controller.deviceId = static_cast<uint16_t>(header[2] | header[3] << 8);
  controller.barBase = qorio::LoadLe32(&header[kBar0Offset]) & kBarFlagMask;
  if (controller.barBase == 0) {
    TRACE_MSG("SpiControllerInit", "SpiControllerInit: baseaddress is 0 ");
    return false;
  }
  const uint32_t physical = controller.barBase + kSpiWindowOffset;
  controller.window = MapMem(physical);
  TRACE_MSG("MapMem", "MapMem: Address is %08X, Map Address %08X", physical, controller.window);
  if (controller.window == 0) return false;
  if ((FastProtocolInUse() && !FindPowerStatus(controller)) || !ClearSpiConfigBits(controller)) {
    TRACE_ERR("SpiControllerInit", "SpiControllerInit: the power-state check did not end; window closed");
    UnmapMem(controller.window);
    controller.window = 0;
    return false;
  }
  return true;
}

bool SpiControllerEnsureD0(const SpiController& controller) {
  if (controller.fast) {
    FastCheck(controller);
    return true;
  }
  const CapabilitySearch pm = FindPciCapability(
      kPowerManagementCapabilityId, [&controller](uint8_t offset) { return Config(controller, offset); });
  if (pm.outcome == CapabilitySearch::Outcome::kEndless) return false;
  if (pm.outcome == CapabilitySearch::Outcome::kAbsent) return true;
  CheckPowerState(controller, static_cast<uint8_t>(pm.offset + kPowerManagementControlOffset));
  return true;
}

uint8_t SpiControllerReadRegister8(SpiController& controller, uint32_t offset) {
  CheckBeforeAccess(controller);
  controller.idleSeen = false;
  uint8_t value = 0;
  ReadMem(controller.window + offset, 1, &value);
  return value;
}

uint32_t ControllerTickCountMs(const SpiController& controller) {
  return GetTickCountMs(controller.bus, controller.device, controller.function);
}

void SpiControllerWriteRegister8(SpiController& controller, uint32_t offset, uint8_t value) {
  CheckBeforeAccess(controller);
  controller.idleSeen = false;
  WriteMem(controller.window + offset, 1, &value);
}

bool SpiControllerStayedInD0(SpiController& controller) {
  if (!controller.fast || FastCheck(controller)) return true;
  CommandFailed(controller);
  return false;
}

bool SpiControllerWaitReady(SpiController& controller) {
  const uint32_t start = ControllerTickCountMs(controller);
  while (true) {
    const uint8_t control = SpiControllerReadRegister8(controller, kSpiControlRegister);
    if ((control & kSpiControlStartBusy) == 0) return true;
    if (control == kAllOnes && !SpiControllerStayedInD0(controller)) return false;
    if (ControllerTickCountMs(controller) - start >= kReadyTimeoutMs) return false;
  }
}

bool SpiControllerRead(SpiController& controller, uint8_t* destination, uint32_t count) {
  if (!ReadyForTransfer(controller)) return false;
  if (!ValidCount(count)) return false;
  SpiControllerWriteRegister8(controller, kSpiControlRegister,
                              static_cast<uint8_t>(kSpiControlStartBusy | (count & kControlCountMask)));
  if (!TransferCompleted(controller)) return false;
  CheckBeforeAccess(controller);
  std::array<uint8_t, 4> data{};
  ReadMem(controller.window + kSpiDataRegister, 4, data.data());  // the transfer's own: idleSeen stays
  std::memcpy(destination, data.data(), count);
  return true;
}

bool SpiControllerWrite(SpiController& controller, const uint8_t* source, uint32_t count) {
  if (!ReadyForTransfer(controller)) return false;
  if (!ValidCount(count)) return false;
  std::array<uint8_t, 4> data{};
  std::memcpy(data.data(), source, count);
  CheckBeforeAccess(controller);
  WriteMem(controller.window + kSpiDataRegister, 4, data.data());
  SpiControllerWriteRegister8(controller, kSpiControlRegister,
                              static_cast<uint8_t>(kSpiControlStartBusy | kSpiControlWrite | count));
  return TransferCompleted(controller);
}

void SpiControllerSelect(SpiController& controller) {
  if (controller.fast) FastCheck(controller);  // a drop since the last command lost nothing
  const uint8_t control = SpiControllerReadRegister8(controller, kSpiControlRegister);
  SpiControllerWriteRegister8(controller, kSpiControlRegister, control & ~kSpiControlChipRelease);
}

void SpiControllerDeselect(SpiController& controller) {
  ReleaseChip(controller);
  if (!SpiControllerStayedInD0(controller)) ReleaseChip(controller);  // the release may have been lost
}

}  // namespace tamsel
