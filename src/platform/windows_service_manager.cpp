/*
 * Carries out the driver service operations through the service control manager and opens the
 * driver's device with CreateFileA. Each operation opens the manager and then the named service
 * through scoped handles that close on every return path. Every failing call goes through Fail,
 * which records the system's code and a readable message for LastError and LastErrorCode. Opened
 * devices are owned by a vector guarded by a mutex; callers get a raw pointer that stays valid
 * until they hand it back to CloseDevice, which destroys the Device and so closes its handle.
 */
#include "platform/windows_service_manager.h"

#include <windows.h>

#include "platform/system_error.h"

namespace tamsel {

namespace {

// A service control manager or service handle, closed when it goes.
class ServiceHandle {
 public:
  // Takes ownership of a handle that may be null when the opening call failed; operator bool tells
  // which.
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() { Close(); }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Setting the handle to null means the destructor after an early Close does not close it a
  // second time.
  void Close() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
    handle_ = nullptr;
  }

 private:
  SC_HANDLE handle_;
};

// Returning by value works despite the deleted copy constructor because the returned prvalue is
// built in place in the caller (C++17). A null handle means the open was refused, and the caller
// reads why through Fail.
ServiceHandle OpenManager() {
  return ServiceHandle(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

ServiceHandle OpenDriverService(const ServiceHandle& manager, const std::string& name) {
  return ServiceHandle(OpenServiceA(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
}

}  // namespace

// The open device: requests go to DeviceIoControl on its handle.
class WindowsServiceManager::Device final : public DeviceIoEnd {
 public:
  explicit Device(HANDLE handle) : handle_(handle) {}
  // Closing the handle ends this open of the device; CloseDevice triggers it by destroying the
  // Device.
  ~Device() override { CloseHandle(handle_); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override {
    DWORD returned = 0;
    // DeviceIoControl takes a non-const input pointer, hence the const_cast; with no OVERLAPPED
    // the call returns only when the request has completed.
    const BOOL ok =
        ::DeviceIoControl(handle_, code, const_cast<uint8_t*>(input.data()), static_cast<DWORD>(input.size()),
                          output.data(), static_cast<DWORD>(output.size()), &returned, nullptr);
    // The reply carries success and the count of bytes the driver wrote into output.
    return {ok != 0, returned};
  }

 private:
  HANDLE handle_;
};

WindowsServiceManager::WindowsServiceManager() = default;
WindowsServiceManager::~WindowsServiceManager() = default;

// The reason as the operator reads it: the call, the system's code and its
// text, and what a refused access means here.
bool WindowsServiceManager::Fail(const char* call) {
  // The error is read first, since any further system call could overwrite it.
  lastErrorCode_ = GetLastError();
  lastError_ = std::string(call) + " failed, error " + std::to_string(lastErrorCode_) + ": " +
               SystemErrorText(lastErrorCode_);
  if (lastErrorCode_ == ERROR_ACCESS_DENIED) {
    lastError_ += " (the driver needs administrator rights)";
  }
  return false;
}

bool WindowsServiceManager::CreateDriverService(const std::string& name, const std::string& binaryPath) {
  const ServiceHandle manager = OpenManager();
  if (!manager) return Fail("OpenSCManagerA");
  // The service is only registered here, not started, and the handle closes on return. A name that
  // already exists makes this fail with ERROR_SERVICE_EXISTS.
  const ServiceHandle service(CreateServiceA(manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                             SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                             SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr,
                                             nullptr, nullptr, nullptr));
  if (!service) return Fail("CreateServiceA");
  return true;
}

ServiceStartResult WindowsServiceManager::StartDriverService(const std::string& name) {
  const ServiceHandle manager = OpenManager();
  if (!manager) {
    Fail("OpenSCManagerA");
    return ServiceStartResult::kFailed;
  }
  const ServiceHandle service = OpenDriverService(manager, name);
  if (!service) {
    Fail("OpenServiceA");
    return ServiceStartResult::kFailed;
  }
  if (StartServiceA(service.get(), 0, nullptr) != 0) return ServiceStartResult::kStarted;
  // The error is read before Fail so that an already running service comes back as kAlreadyRunning
  // and lastError_ stays as it was.
  if (GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) return ServiceStartResult::kAlreadyRunning;
  Fail("StartServiceA");
  return ServiceStartResult::kFailed;
}

bool WindowsServiceManager::StopDriverService(const std::string& name) {
  const ServiceHandle manager = OpenManager();
  if (!manager) return Fail("OpenSCManagerA");
  const ServiceHandle service = OpenDriverService(manager, name);
  if (!service) return Fail("OpenServiceA");
  SERVICE_STATUS status{};
  // Fails for a service that is not running; status receives the service's last reported state but
  // is not read afterwards.
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status) == 0) return Fail("ControlService");
  return true;
}

bool WindowsServiceManager::DeleteDriverService(const std::string& name) {
  ServiceHandle manager = OpenManager();
  if (!manager) return Fail("OpenSCManagerA");
  const ServiceHandle service = OpenDriverService(manager, name);
  // Only the service handle is needed from here on. DeleteService marks the service for deletion;
  // it goes once its open handles, this one included on return, are closed.
  manager.Close();
  if (!service) return Fail("OpenServiceA");
  if (DeleteService(service.get()) == 0) return Fail("DeleteService");
  return true;
}

// The lock covers the open as well as the push, so concurrent opens and closes never touch the
// vector at the same time.
DeviceIoEnd* WindowsServiceManager::OpenDevice(const std::string& devicePath) {
  const std::lock_guard<std::mutex> guard(devicesLock_);
  const HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail("CreateFileA");
    return nullptr;
  }
  // The vector owns the Device; the returned pointer stays valid until CloseDevice removes it or
  // the manager is destroyed.
  devices_.push_back(std::make_unique<Device>(handle));
  return devices_.back().get();
}

void WindowsServiceManager::CloseDevice(DeviceIoEnd* device) {
  const std::lock_guard<std::mutex> guard(devicesLock_);
  // Removes the entry whose pointer matches, which destroys it and closes its handle; a null or
  // unknown pointer matches nothing and changes nothing.
  std::erase_if(devices_, [device](const std::unique_ptr<Device>& d) { return d.get() == device; });
}

}  // namespace tamsel
