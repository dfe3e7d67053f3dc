// The real machine on Windows: the service control manager with the carried
// kernel driver, the system's tick count and the Wow64 width test.

#include "platform/windows_hardware_platform.h"

#include "platform/instance_lock.h"
#include "platform/real_hardware_platform.h"
#include "platform/windows_resources.h"
#include "platform/windows_service_manager.h"
#include "platform/windows_system_width.h"

namespace tamsel {

namespace {

// The object owns its service manager and the driver pair; the tick clock and the width test are
// taken from SteadyTickClock and the free IsSystem64Bit on each call.
class WindowsHardwarePlatform final : public HardwarePlatform {
 public:
  explicit WindowsHardwarePlatform(CarriedDriverPair carried) : carried_(carried) {}

  DriverServiceControl& Services() override { return services_; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return tamsel::IsSystem64Bit(); }
  // Always returns an engaged optional, since the chosen span converts to one; the 64-bit driver
  // bytes are chosen for a 64-bit system, else the 32-bit ones.
  std::optional<std::span<const uint8_t>> CarriedDriverFile(bool system64Bit) const override {
    return system64Bit ? carried_.driver64 : carried_.driver32;
  }
  std::string InstanceLockName() const override { return kWindowsMachineLockName; }

 private:
  // Only spans, not the bytes: whatever they view must outlive this platform.
  CarriedDriverPair carried_;
  WindowsServiceManager services_;
};

}  // namespace

std::unique_ptr<HardwarePlatform> MakeWindowsHardwarePlatform(CarriedDriverPair carried) {
  return std::make_unique<WindowsHardwarePlatform>(carried);
}

// The pair is filled in field order: the 32-bit resource first, then the 64-bit one.
std::unique_ptr<HardwarePlatform> MakeRealHardwarePlatform() {
  return MakeWindowsHardwarePlatform(
      {FindCarriedResource(kCarriedDriver32Resource), FindCarriedResource(kCarriedDriver64Resource)});
}

}  // namespace tamsel
