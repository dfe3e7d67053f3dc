/*
 * Stands in for the system's driver service manager inside the process. Services are records of a
 * name, a driver file path and a running flag, and one InProcessDriver backs them all. Opening the
 * device hands out a session that forwards each control call to that driver's device end. A device
 * opens only when its path matches the registry's path, ignoring case, and some service is
 * running. Each failing call leaves its reason in lastError_.
 */
#include "platform/in_process_service_registry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ascii_text.h"
#include "platform/native_path.h"

namespace tamsel {

// Scans the parent directory for a regular file whose name matches, ignoring case. The current
// directory is used when the path has no parent.
bool FileExistsIgnoringCase(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path wanted = FileSystemPath(path);
  fs::path directory = wanted.parent_path();
  if (directory.empty()) directory = ".";
  const std::string name = NarrowPath(wanted.filename());
  std::error_code error;
  // The error_code overloads keep an unreadable directory from throwing; any error ends the scan
  // with false.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (EqualIgnoringCase(NarrowPath(it->path().filename()), name) && it->is_regular_file(error)) return true;
  }
  return false;
}

namespace {

// An open of a driver that keeps nothing per handle.
class SharedSession final : public DeviceIoEnd {
 public:
  // Holds only a reference, so the driver's device must outlive every session.
  explicit SharedSession(DeviceIoEnd& device) : device_(device) {}
  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override {
    return device_.DeviceIoControl(code, input, output);
  }

 private:
  DeviceIoEnd& device_;
};

}  // namespace

std::unique_ptr<DeviceIoEnd> InProcessDriver::OpenSession() {
  return std::make_unique<SharedSession>(Device());
}

InProcessServiceRegistry::InProcessServiceRegistry(InProcessDriver& driver, std::string devicePath)
    : driver_(driver), devicePath_(std::move(devicePath)) {}

// The returned pointer points into services_, and any push_back or erase invalidates it, so each
// method looks the service up afresh.
InProcessServiceRegistry::Service* InProcessServiceRegistry::Find(const std::string& name) {
  for (Service& service : services_) {
    if (EqualIgnoringCase(service.name, name)) return &service;
  }
  return nullptr;
}

bool InProcessServiceRegistry::Fail(std::string message) {
  lastError_ = std::move(message);
  return false;
}

bool InProcessServiceRegistry::CreateDriverService(const std::string& name, const std::string& binaryPath) {
  // Duplicate names, compared ignoring case, are refused.
  if (Find(name) != nullptr) return Fail("service " + name + " exists already");
  services_.push_back({name, binaryPath, false});
  return true;
}

ServiceStartResult InProcessServiceRegistry::StartDriverService(const std::string& name) {
  Service* service = Find(name);
  if (service == nullptr) {
    Fail("service " + name + " does not exist");
    return ServiceStartResult::kFailed;
  }
  if (service->running) return ServiceStartResult::kAlreadyRunning;
  // The driver file is checked at each start, not at creation.
  if (!FileExistsIgnoringCase(service->binaryPath)) {
    Fail("driver file " + service->binaryPath + " not found");
    return ServiceStartResult::kFailed;
  }
  std::string error;
  if (!driver_.Start(error)) {
    Fail(error);
    return ServiceStartResult::kFailed;
  }
  service->running = true;
  return ServiceStartResult::kStarted;
}

bool InProcessServiceRegistry::StopDriverService(const std::string& name) {
  Service* service = Find(name);
  if (service == nullptr) return Fail("service " + name + " does not exist");
  // Stopping a service that is not running fails and leaves the driver untouched.
  if (!service->running) return Fail("service " + name + " is not running");
  driver_.Stop();
  service->running = false;
  return true;
}

bool InProcessServiceRegistry::DeleteDriverService(const std::string& name) {
  Service* service = Find(name);
  if (service == nullptr) return Fail("service " + name + " does not exist");
  // A running service stops the driver before its record goes.
  if (service->running) driver_.Stop();
  // The element's index is the pointer's distance from the vector's start.
  services_.erase(services_.begin() + (service - services_.data()));
  return true;
}

DeviceIoEnd* InProcessServiceRegistry::OpenDevice(const std::string& devicePath) {
  // The lock serialises opens and closes on sessions_.
  const std::lock_guard<std::mutex> guard(sessionsLock_);
  if (!EqualIgnoringCase(devicePath, devicePath_)) {
    Fail("no device " + devicePath);
    return nullptr;
  }
  // Any running service is enough, whatever its name.
  const bool running =
      std::any_of(services_.begin(), services_.end(), [](const Service& s) { return s.running; });
  if (!running) {
    Fail("the driver of " + devicePath + " is not running");
    return nullptr;
  }
  std::unique_ptr<DeviceIoEnd> session = driver_.OpenSession();
  if (session == nullptr) {
    Fail("the driver of " + devicePath + " takes no more open handles");
    return nullptr;
  }
  // The registry owns each session, and the unique_ptr keeps the object in place as the vector
  // grows. The returned pointer stays valid until CloseDevice.
  sessions_.push_back(std::move(session));
  return sessions_.back().get();
}

void InProcessServiceRegistry::CloseDevice(DeviceIoEnd* device) {
  const std::lock_guard<std::mutex> guard(sessionsLock_);
  // A pointer the registry never handed out matches nothing, and the call does nothing.
  std::erase_if(sessions_, [device](const std::unique_ptr<DeviceIoEnd>& s) { return s.get() == device; });
}

}  // namespace tamsel
