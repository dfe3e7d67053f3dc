#pragma once
// The driver service seam on Windows: the service control manager holds the
// kernel driver service and CreateFileA opens its device. Every operation
// opens and closes its own manager and service handles; none is kept.
//
// The service is created as a kernel driver (SERVICE_KERNEL_DRIVER) that
// starts only on demand (SERVICE_DEMAND_START: the program starts it
// itself, and a service a crash left behind never loads at boot) with
// normal error control (SERVICE_ERROR_NORMAL), without load order group,
// tag, dependencies, account or password; the manager is opened with
// SC_MANAGER_ALL_ACCESS and the service with SERVICE_ALL_ACCESS. A start
// that finds the service running (ERROR_SERVICE_ALREADY_RUNNING) counts as
// started.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/driver_service.h"

namespace tamsel {

class WindowsServiceManager final : public DriverServiceControl {
 public:
  WindowsServiceManager();
  ~WindowsServiceManager() override;
  WindowsServiceManager(const WindowsServiceManager&) = delete;
  WindowsServiceManager& operator=(const WindowsServiceManager&) = delete;

  bool CreateDriverService(const std::string& name, const std::string& binaryPath) override;
  ServiceStartResult StartDriverService(const std::string& name) override;
  bool StopDriverService(const std::string& name) override;
  bool DeleteDriverService(const std::string& name) override;
  // Opens the device for reading and writing, unshared: each open is a
  // handle of its own (a session of the driver), as many as the driver takes.
  // Opening and closing may happen on any thread.
  DeviceIoEnd* OpenDevice(const std::string& devicePath) override;
  void CloseDevice(DeviceIoEnd* device) override;
  const std::string& LastError() const override { return lastError_; }

  // The system's last error code of the last failing operation.
  uint32_t LastErrorCode() const { return lastErrorCode_; }

 private:
  class Device;

  bool Fail(const char* call);

  std::mutex devicesLock_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::string lastError_;
  uint32_t lastErrorCode_ = 0;
};

}  // namespace tamsel
