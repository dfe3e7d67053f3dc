/*
 * Implements HardwarePlatform over a loaded simulated Machine, or over no machine when loading
 * failed. MakeSimulatedPlatform always builds a platform. When there is no machine, Start reports
 * the load error, so the failure shows as a driver that does not start; the clock queries then
 * give station time or zero. Stop writes the modeled-time record. StartThread counts the threads
 * it starts against the machine's host thread limit.
 */
#include "sim/simulated_platform.h"

#include <filesystem>
#include <system_error>

#include "platform/instance_lock.h"
#include "platform/interrupt_request.h"
#include "platform/qorio_requests.h"
#include "platform/trace.h"
#include "sim/machine_loader.h"
#include "sim/modeled_time_record.h"

namespace tamsel::sim {

SimulatedPlatform::SimulatedPlatform(std::unique_ptr<Machine> machine, std::string loadError,
                                     const std::string& directory)
    : machine_(std::move(machine)),
      directory_(directory),
      loadError_(std::move(loadError)),
      lockName_(MachineDirectoryLockName(directory)),
      services_(*this, qorio::kDevicePath),
      ticks_(machine_.get()) {
  // Interrupt faults raised by the machine reach the program through RaiseInterrupt.
  if (machine_ != nullptr) machine_->SetInterruptDelivery(RaiseInterrupt);
}

bool SimulatedPlatform::Start(std::string& error) {
  if (machine_ != nullptr) return true;
  // A missing machine fails even when no load error was given, with a generic message.
  error = loadError_.empty() ? "no simulated machine" : loadError_;
  return false;
}

void SimulatedPlatform::Stop() {
  std::string error;
  // A failed write is only traced, since Stop has no way to report it.
  if (machine_ != nullptr && !WriteModeledTimeRecord(directory_, *machine_, error)) {
    TRACE_ERR("SimulatedPlatform::Stop", "%s", error.c_str());
  }
}

std::optional<std::size_t> SimulatedPlatform::ControllerAt(uint8_t bus, uint8_t device,
                                                           uint8_t function) const {
  if (machine_ == nullptr) return std::nullopt;
  return machine_->ControllerAt(PciLocation{bus, device, function});
}

uint32_t SimulatedPlatform::ControllerTickCountMs(uint8_t bus, uint8_t device, uint8_t function) {
  const std::optional<std::size_t> controller = ControllerAt(bus, device, function);
  // An address that is not one of the machine's controllers, or no machine at all, reads the
  // station clock instead.
  const uint64_t nowNs = controller ? machine_->ControllerNowNs(*controller) : StationTimeNs();
  // Truncates to milliseconds and then to 32 bits, so the count wraps after about 49.7 days of
  // modeled time.
  return static_cast<uint32_t>(nowNs / 1'000'000u);
}

void SimulatedPlatform::BeginOwnTimeLine(uint8_t bus, uint8_t device, uint8_t function, uint64_t startNs) {
  // Addresses without a controller leave every line of time untouched.
  if (const std::optional<std::size_t> controller = ControllerAt(bus, device, function)) {
    machine_->BeginOwnLine(*controller, startNs);
  }
}

uint64_t SimulatedPlatform::EndOwnTimeLine(uint8_t bus, uint8_t device, uint8_t function) {
  const std::optional<std::size_t> controller = ControllerAt(bus, device, function);
  // For an address without a controller, it returns the station time.
  return controller ? machine_->EndOwnLine(*controller) : StationTimeNs();
}

std::thread SimulatedPlatform::StartThread(std::function<void()> body) {
  const std::optional<uint32_t> limit =
      machine_ != nullptr ? machine_->Description().hostThreads : std::nullopt;
  if (!limit) return std::thread(std::move(body));
  // fetch_add takes a slot before the check, so two starts at once cannot both pass the limit, and
  // the one over it gives its slot back. With a limit of 2 and two threads running, a third start
  // sees 2 and throws.
  if (threadsRunning_.fetch_add(1) >= *limit) {
    threadsRunning_.fetch_sub(1);
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "the simulated station lets the program run " + std::to_string(*limit) +
                                (*limit == 1 ? " thread" : " threads") + " besides its first (host.threads)");
  }
  try {
    // The new thread gives its slot back after the body returns.
    return std::thread([this, work = std::move(body)] {
      work();
      threadsRunning_.fetch_sub(1);
    });
  } catch (...) {
    // If creating the thread throws, the slot taken above is released before rethrowing.
    threadsRunning_.fetch_sub(1);
    throw;
  }
}

std::unique_ptr<SimulatedPlatform> MakeSimulatedPlatform(const std::string& directory, std::string& error) {
  std::unique_ptr<Machine> machine = LoadMachine(directory, error);
  // On success the platform gets an empty load error, whatever `error` holds.
  const std::string loadError = machine ? std::string() : error;
  return std::make_unique<SimulatedPlatform>(std::move(machine), loadError, directory);
}

}  // namespace tamsel::sim
