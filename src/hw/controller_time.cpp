/*
 * Reads time for one controller or for the station from the bound platform, and falls back to the
 * process tick count when none is bound. ControllerTimeLine opens a platform time line at
 * construction and closes it once, in End or in the destructor.
 */
#include "hw/controller_time.h"

#include "hw/hardware_operations.h"
#include "platform/hardware_platform.h"

namespace tamsel {

uint32_t GetTickCountMs(uint8_t bus, uint8_t device, uint8_t function) {
  HardwarePlatform* platform = BoundHardwarePlatform();
  return platform != nullptr ? platform->ControllerTickCountMs(bus, device, function) : GetTickCountMs();
}

uint64_t StationTimeNs() {
  HardwarePlatform* platform = BoundHardwarePlatform();
  // Without a platform, milliseconds are scaled to nanoseconds: 1500 ms gives 1'500'000'000 ns.
  return platform != nullptr ? platform->StationTimeNs() : uint64_t{GetTickCountMs()} * 1'000'000u;
}

ControllerTimeLine::ControllerTimeLine(uint8_t bus, uint8_t device, uint8_t function, uint64_t startNs)
    : bus_(bus), device_(device), function_(function) {
  if (HardwarePlatform* platform = BoundHardwarePlatform()) {
    platform->BeginOwnTimeLine(bus, device, function, startNs);
  }
}

uint64_t ControllerTimeLine::End() {
  // running_ makes End idempotent, so a later call, including the destructor's, returns the stored
  // end.
  if (running_) {
    running_ = false;
    HardwarePlatform* platform = BoundHardwarePlatform();
    endNs_ = platform != nullptr ? platform->EndOwnTimeLine(bus_, device_, function_) : StationTimeNs();
  }
  return endNs_;
}

}  // namespace tamsel
