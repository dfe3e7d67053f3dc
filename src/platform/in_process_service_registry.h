#pragma once
// An in-process stand-in for the service control manager, used on Linux and
// by the simulator. It keeps one record per service; starting a service
// fails when its binary path names no file (names compared without regard to
// case, as Windows does) or when the driver backend refuses to start. The
// device opens only while its service runs; each open is a session of the
// driver's own (its own configuration-address latch), up to as many as the
// driver takes. Opening and closing the device may happen on any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_io_end.h"
#include "platform/driver_service.h"

namespace tamsel {

// What a started service runs: the in-process driver.
class InProcessDriver {
 public:
  virtual ~InProcessDriver() = default;
  // Prepares the driver; on failure says why in `error`.
  virtual bool Start(std::string& error) = 0;
  virtual void Stop() = 0;
  // The driver's device end of its own: a session that is always there.
  virtual DeviceIoEnd& Device() = 0;
  // A new session on the started driver (one open of its device), or
  // nullptr when it takes no more. By default every open answers through
  // Device(), as a driver that keeps nothing per handle.
  virtual std::unique_ptr<DeviceIoEnd> OpenSession();
};

class InProcessServiceRegistry final : public DriverServiceControl {
 public:
  // `devicePath` is the name the driver's device answers to (e.g. "\\.\QorIO").
  InProcessServiceRegistry(InProcessDriver& driver, std::string devicePath);

  bool CreateDriverService(const std::string& name, const std::string& binaryPath) override;
  ServiceStartResult StartDriverService(const std::string& name) override;
  bool StopDriverService(const std::string& name) override;
  bool DeleteDriverService(const std::string& name) override;
  DeviceIoEnd* OpenDevice(const std::string& devicePath) override;
  void CloseDevice(DeviceIoEnd* device) override;
  const std::string& LastError() const override { return lastError_; }

 private:
  struct Service {
    std::string name;
    std::string binaryPath;
    bool running = false;
  };

  Service* Find(const std::string& name);
  bool Fail(std::string message);

  InProcessDriver& driver_;
  std::string devicePath_;
  std::vector<Service> services_;
  std::mutex sessionsLock_;
  std::vector<std::unique_ptr<DeviceIoEnd>> sessions_;
  std::string lastError_;
};

// True when `path` names a regular file, its last component matched without
// regard to case.
bool FileExistsIgnoringCase(const std::string& path);

}  // namespace tamsel
