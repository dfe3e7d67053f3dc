#pragma once
// The hardware platform of a simulated machine: the in-process service
// registry whose driver answers from the machine, and the machine's modeled
// time: the station's tick clock, each controller's own, and the lines of
// time of a parallel run. A machine that failed to load leaves a platform
// whose driver never starts, so the load fails as on a machine without the
// driver. Whenever the driver stops, the machine's record of modeled time is
// written into its directory. A controller's interrupt fault reaches the
// program as the operator's Ctrl+C does (platform/interrupt_request.h).

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/hardware_platform.h"
#include "platform/in_process_service_registry.h"
#include "sim/machine.h"

namespace tamsel::sim {

class SimulatedPlatform final : public HardwarePlatform, private InProcessDriver {
 public:
  // `machine` may be nullptr; `loadError` then says why the driver cannot
  // start. `directory` is the machine directory, which holds its instance lock.
  SimulatedPlatform(std::unique_ptr<Machine> machine, std::string loadError, const std::string& directory);

  DriverServiceControl& Services() override { return services_; }
  TickClock& Ticks() override { return ticks_; }
  bool IsSystem64Bit() const override { return machine_ == nullptr || machine_->System64Bit(); }
  bool IsSimulator() const override { return true; }
  std::string InstanceLockName() const override { return lockName_; }
  uint32_t ControllerTickCountMs(uint8_t bus, uint8_t device, uint8_t function) override;
  uint64_t StationTimeNs() override { return machine_ != nullptr ? machine_->StationNowNs() : 0; }
  void BeginOwnTimeLine(uint8_t bus, uint8_t device, uint8_t function, uint64_t startNs) override;
  uint64_t EndOwnTimeLine(uint8_t bus, uint8_t device, uint8_t function) override;
  // The station's thread limit (host.threads) holds: a start beyond it fails
  // with std::system_error, as at a system's process limit.
  std::thread StartThread(std::function<void()> body) override;

  Machine* machine() { return machine_.get(); }

 private:
  class VirtualTicks final : public TickClock {
   public:
    explicit VirtualTicks(Machine* machine) : machine_(machine) {}
    uint32_t NowMs() override {
      return machine_ != nullptr ? static_cast<uint32_t>(machine_->StationNowNs() / 1'000'000u) : 0;
    }

   private:
    Machine* machine_;
  };

  bool Start(std::string& error) override;
  // Writes the machine's record of modeled time into its directory.
  void Stop() override;
  DeviceIoEnd& Device() override { return *machine_; }
  std::unique_ptr<DeviceIoEnd> OpenSession() override { return machine_->OpenSession(); }
  std::optional<std::size_t> ControllerAt(uint8_t bus, uint8_t device, uint8_t function) const;

  std::unique_ptr<Machine> machine_;
  std::string directory_;
  std::string loadError_;
  std::string lockName_;
  InProcessServiceRegistry services_;
  VirtualTicks ticks_;
  std::atomic<uint32_t> threadsRunning_{0};  // threads started here that have not ended
};

// Loads the machine in `directory` (see LoadMachine). Always returns a
// platform; on a load failure `error` holds the one-line reason and the
// platform's driver fails to load.
std::unique_ptr<SimulatedPlatform> MakeSimulatedPlatform(const std::string& directory, std::string& error);

}  // namespace tamsel::sim
