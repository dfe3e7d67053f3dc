// The real machine on Windows: the service control manager with the carried
// kernel driver, the system's tick count and the Wow64 width test.

#include "platform/instance_lock.h"
#include "platform/real_hardware_platform.h"
#include "platform/windows_service_manager.h"
#include "platform/windows_system_width.h"

namespace tamsel {

namespace {

class WindowsHardwarePlatform final : public HardwarePlatform {
 public:
  DriverServiceControl& Services() override { return services_; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return tamsel::IsSystem64Bit(); }
  std::string InstanceLockName() const override { return kWindowsMachineLockName; }

 private:
  WindowsServiceManager services_;
};

}  // namespace

std::unique_ptr<HardwarePlatform> MakeRealHardwarePlatform() {
  return std::make_unique<WindowsHardwarePlatform>();
}

}  // namespace tamsel
