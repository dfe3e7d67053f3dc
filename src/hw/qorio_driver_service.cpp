// Loading and unloading the I/O driver: the "QORIO" kernel service whose
// binary is the driver file start-up wrote into the working directory, and
// the device it opens. Where the system loads the driver from that file, the
// file is first held against change and compared with the copy the program
// carries, and stays held until the service runs.

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "hw/driver_connection.h"
#include "hw/hardware_operations.h"
#include "platform/held_file.h"
#include "platform/native_path.h"
#include "platform/path_style.h"
#include "platform/qorio_requests.h"

namespace tamsel {

namespace {

constexpr const char* kServiceName = "QORIO";
constexpr std::size_t kMaxPath = 260;

std::string DriverBinaryPath(const DriverConnection& connection) {
  std::string directory = connection.driverDirectory;
  if (directory.empty()) {
    directory = CurrentDirectory();
  }
  return JoinPath(directory, connection.system64Bit ? "QorIo64.sys" : "qorio.sys");
}

bool StopDriverService(DriverServiceControl& services) {
  return services.StopDriverService(kServiceName);
}

bool RemoveDriverService(DriverServiceControl& services) {
  StopDriverService(services);
  return services.DeleteDriverService(kServiceName);
}

bool InstallDriverService(DriverServiceControl& services, const std::string& binaryPath) {
  RemoveDriverService(services);
  return services.CreateDriverService(kServiceName, binaryPath);
}

bool StartDriverService(DriverServiceControl& services) {
  return services.StartDriverService(kServiceName) != ServiceStartResult::kFailed;
}

// Closes the device if it is open and marks it invalid.
void CloseDevice(DriverConnection& connection, DriverServiceControl& services) {
  if (connection.device != nullptr) {
    services.CloseDevice(connection.device);
    connection.device = nullptr;
  }
}

bool Refused(std::string& reason, std::string why) {
  reason = std::move(why);
  return false;
}

// Holds the driver file and checks that it holds the carried bytes; nullptr,
// with the reason, when it cannot be read or differs.
std::unique_ptr<HeldFile> HoldCarriedDriver(const std::string& binaryPath, std::span<const uint8_t> carried,
                                            std::string& reason) {
  auto held = std::make_unique<HeldFile>(binaryPath);
  if (!held->held()) {
    reason = "cannot read the driver file " + binaryPath + ": " + held->error();
    return nullptr;
  }
  if (carried.empty()) {
    reason = "the program carries no driver to compare " + binaryPath + " with";
    return nullptr;
  }
  if (!std::ranges::equal(held->bytes(), carried)) {
    reason = "the driver file " + binaryPath + " differs from the driver the program carries";
    return nullptr;
  }
  return held;
}

}  // namespace

bool LoadQorIODriver() {
  std::string reason;
  return LoadQorIODriver(reason);
}

bool LoadQorIODriver(std::string& reason) {
  reason.clear();
  DriverConnection& connection = TheDriverConnection();
  if (connection.platform == nullptr) return Refused(reason, "no hardware is bound");
  DriverServiceControl& services = connection.platform->Services();
  // A second load replaces the first. Its device is closed before the
  // service is reinstalled: Windows does not unload a kernel driver while a
  // handle on its device is open, and the stale service would stay marked
  // for deletion instead of being replaced.
  CloseDevice(connection, services);
  connection.fastProtocol = false;
  connection.system64Bit = connection.platform->IsSystem64Bit();
  const std::string binaryPath = DriverBinaryPath(connection);
  if (binaryPath.size() > kMaxPath) {
    return Refused(reason, "the driver path is longer than 260 characters: " + binaryPath);
  }
  std::unique_ptr<HeldFile> held;
  if (const std::optional<std::span<const uint8_t>> carried =
          connection.platform->CarriedDriverFile(connection.system64Bit)) {
    held = HoldCarriedDriver(binaryPath, *carried, reason);
    if (held == nullptr) return false;
  }
  if (!InstallDriverService(services, binaryPath)) {
    return Refused(reason,
                   std::string("cannot create the service ") + kServiceName + ": " + services.LastError());
  }
  if (!StartDriverService(services)) {
    return Refused(reason,
                   std::string("cannot start the service ") + kServiceName + ": " + services.LastError());
  }
  connection.device = services.OpenDevice(qorio::kDevicePath);
  if (connection.device == nullptr) {
    return Refused(reason, std::string("cannot open ") + qorio::kDevicePath + ": " + services.LastError());
  }
  SET_DEBUG_LEVEL(0);
  return true;
}

bool UnloadQorIODriver() {
  DriverConnection& connection = TheDriverConnection();
  if (connection.platform == nullptr) return false;
  DriverServiceControl& services = connection.platform->Services();
  CloseDevice(connection, services);
  connection.fastProtocol = false;
  return RemoveDriverService(services);
}

}  // namespace tamsel
