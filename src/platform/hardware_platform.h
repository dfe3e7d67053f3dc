#pragma once
// Everything the hardware operations need from the machine they run on, as
// one bundle: the driver service seam (which also opens the device end), the
// millisecond tick clock, the system width that picks the driver build, the
// driver the system loads from a file, whether the machine is simulated, and
// the name of the machine's instance lock.
// The hardware layer binds one bundle process-wide (BindHardwarePlatform).
//
// Modeled time of work on several controllers at once: a simulated machine
// keeps one clock per controller, so that boards worked on at once overlap
// in modeled time (see sim/machine.h). Real hardware has the wall clock
// only, which the defaults below stand for.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "platform/driver_service.h"
#include "platform/tick_clock.h"

namespace tamsel {

class HardwarePlatform {
 public:
  virtual ~HardwarePlatform() = default;
  virtual DriverServiceControl& Services() = 0;
  virtual TickClock& Ticks() = 0;
  // True on a 64-bit system: the 64-bit driver file and 8-byte map replies.
  virtual bool IsSystem64Bit() const = 0;
  // The bytes the driver file must hold when the system loads the driver
  // from it (the copy the program carries, for that system width): the
  // service is started only from a file that holds exactly these. Nothing
  // where the driver is part of the program and no file is loaded.
  virtual std::optional<std::span<const uint8_t>> CarriedDriverFile(bool /*system64Bit*/) const {
    return std::nullopt;
  }
  // True when the hardware is a simulated machine. Anything else counts as
  // real hardware, where the carried stand-in image must never be written.
  virtual bool IsSimulator() const { return false; }
  // The lock that keeps a second instance off this machine (see
  // platform/instance_lock.h): one name per machine the platform drives.
  virtual std::string InstanceLockName() const = 0;

  // The tick count that work on the controller at bus:device.function reads.
  virtual uint32_t ControllerTickCountMs(uint8_t /*bus*/, uint8_t /*device*/, uint8_t /*function*/) {
    return Ticks().NowMs();
  }
  // The station's time in nanoseconds: where the lines of a parallel run start.
  virtual uint64_t StationTimeNs() { return uint64_t{Ticks().NowMs()} * 1'000'000u; }
  // Work on the controller runs on a line of time of its own from `startNs`
  // until EndOwnTimeLine, which returns where the line ended.
  virtual void BeginOwnTimeLine(uint8_t /*bus*/, uint8_t /*device*/, uint8_t /*function*/,
                                uint64_t /*startNs*/) {}
  virtual uint64_t EndOwnTimeLine(uint8_t /*bus*/, uint8_t /*device*/, uint8_t /*function*/) {
    return StationTimeNs();
  }

  // Starts a thread of the program's on the machine's system: real hardware
  // as the system does it (std::system_error when it refuses one, as at a
  // process limit).
  virtual std::thread StartThread(std::function<void()> body) { return std::thread(std::move(body)); }
};

}  // namespace tamsel
