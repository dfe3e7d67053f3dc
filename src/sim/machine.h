#pragma once
// The simulated machine: its PCI functions behind configuration mechanism 1,
// the controllers' register windows with their flash chips, the mappings the
// driver hands out, and the modeled time that every request advances by the
// latency model. It is the simulator's device end: it answers the I/O
// driver's requests exactly as the real driver and hardware would. No OS
// calls, no exceptions and no allocation on the request path.
//
// Requests may come from several threads at once. A request that reaches one
// controller (its function's configuration space, a map of its BAR, its
// window's registers) runs under that controller's lock only, so work on
// different controllers overlaps; the configuration address latch is one for
// the machine, as on the hardware, and callers keep an address write and its
// data access together. Everything else runs under the station's lock.
//
// Modeled time: the station's time is what a wall clock on the line would
// show. Each controller has a clock of its own, which its window and chip
// read. Normally a controller's work runs on the station's line: its requests
// start where the station's time stands and move it on, so work on one board
// after another adds up. (The line's time is carried by the clock of the
// controller last worked on, and handed over when the work moves to another
// controller or to a request that reaches none, which moves the station's
// own clock: the request path touches no shared clock.) A worker of a
// parallel run takes a controller onto a line of its own (BeginOwnLine):
// its requests then move only its own clock, so boards worked on at once
// overlap in modeled time, and when the line ends the station's time moves
// on to its end if that is later.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/device_io_end.h"
#include "platform/qorio_dispatch.h"
#include "platform/spin_lock.h"
#include "sim/controller_window.h"
#include "sim/flash_storage.h"
#include "sim/machine_description.h"
#include "sim/pci_function.h"
#include "sim/spi_bus_device.h"
#include "sim/virtual_clock.h"

namespace tamsel::sim {

// One driver request as the device end saw it (kept only while a log is set).
struct RecordedRequest {
  uint32_t code = 0;
  std::vector<uint8_t> input;
  uint32_t outputSize = 0;
  bool succeeded = false;
  uint32_t bytesReturned = 0;
  std::vector<uint8_t> output;  // the first bytesReturned bytes written
};

struct RegisterAccessCounts {
  uint64_t reads = 0;   // register read requests that reached the window
  uint64_t writes = 0;  // register write requests that reached the window
};

// What one controller's requests cost: the driver requests that reached it
// (its function's configuration, maps and unmaps of its BAR, its window's
// registers), the register accesses among them, the modeled time they took,
// and the modeled time at which the last of them ended.
struct ControllerAccounting {
  uint64_t requests = 0;
  RegisterAccessCounts registers;
  uint64_t busyNs = 0;
  uint64_t lastEndNs = 0;
};

// Makes the chip on a controller's SPI bus over its flash bytes: normally the
// SPI NOR model (MakeSpiNorChip); tests may put a stand-in there.
using ChipFactory = std::function<std::unique_ptr<SpiBusDevice>(const FlashChipDescription&,
                                                                std::span<uint8_t>, const VirtualClock&)>;

class Machine final : public DeviceIoEnd {
 public:
  // `storages` holds one entry per controller of `description`, in the same order.
  // Controllers without fw_version report zeros (the loader fills it first).
  Machine(MachineDescription description, std::vector<std::unique_ptr<FlashStorage>> storages,
          const ChipFactory& makeChip);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override;

  const MachineDescription& Description() const { return description_; }
  bool System64Bit() const { return description_.system64Bit; }

  // The station's time.
  uint64_t StationNowNs() const;
  // The controller's time: the station's while its work runs on the
  // station's line, else where its own line stands.
  uint64_t ControllerNowNs(std::size_t controller) const;
  // Takes the controller onto a line of its own that starts at `startNs`
  // (or where an earlier own line of it ended, when that is later).
  void BeginOwnLine(std::size_t controller, uint64_t startNs);
  // Puts the controller back on the station's line, whose time moves on to
  // where the own line ended when it stands before it; returns that end.
  uint64_t EndOwnLine(std::size_t controller);

  std::size_t ControllerCount() const { return controllers_.size(); }
  // The controller at a location, if any.
  std::optional<std::size_t> ControllerAt(PciLocation location) const;
  std::span<uint8_t> FlashBytes(std::size_t controller) { return controllers_[controller]->storage->Bytes(); }
  SpiBusDevice& FlashChip(std::size_t controller) { return *controllers_[controller]->chip; }
  ControllerWindow& Window(std::size_t controller) { return *controllers_[controller]->window; }
  PciFunction& ControllerFunction(std::size_t controller);
  ControllerAccounting Accounting(std::size_t controller) const;
  RegisterAccessCounts AccessCounts(std::size_t controller) const { return Accounting(controller).registers; }
  // The function at a location, or nullptr when none is there.
  PciFunction* FunctionAt(PciLocation location);

  // Every request so far: the controllers' and the station's own.
  uint64_t RequestCount() const;
  std::size_t OpenMappings() const;
  // Every request is appended to `log` while it is set; nullptr stops logging.
  void SetRequestLog(std::vector<RecordedRequest>* log) { log_.store(log); }
  // How a controller's interrupt fault reaches the program (the platform
  // delivers it as the operator's Ctrl+C); set before the first request.
  void SetInterruptDelivery(std::function<void()> deliver) { deliverInterrupt_ = std::move(deliver); }

 private:
  // One controller's state; its lock guards everything here and its
  // function's configuration space. Kept apart from its neighbours' cache lines.
  struct alignas(64) Controller {
    mutable SpinLock lock;
    int index = 0;
    std::size_t function = 0;
    VirtualClock clock;    // the time its window and chip see
    bool ownLine = false;  // its work runs on a line of its own
    std::unique_ptr<FlashStorage> storage;
    std::unique_ptr<SpiBusDevice> chip;
    std::unique_ptr<ControllerWindow> window;
    uint64_t requests = 0;
    uint64_t busyNs = 0;
    RegisterAccessCounts counts;
    uint32_t d3After = 0;
    uint32_t vanishAfter = 0;
    uint32_t stallAfter = 0;
    uint32_t stallMs = 0;
    uint32_t interruptAfter = 0;
    uint64_t accesses = 0;
  };
  // A mapping slot holds 0 when free, else (controller + 1) << 16 | the
  // mapped window's offset within BAR0 (BAR0 spans 64 KiB).
  struct MappedWindow {
    std::size_t controller = 0;
    uint32_t barOffset = 0;  // of the byte addressed
    std::size_t slot = 0;
    uint32_t entry = 0;  // the slot's value when it was resolved
  };
  static constexpr std::size_t kMaxMappings = 64;
  static constexpr uint32_t kMappingTokenBase = 0xF8A00000u;

  template <typename Handlers>
  friend DeviceIoReply qorio::DispatchRequest(Handlers&, uint32_t, std::span<const uint8_t>,
                                              std::span<uint8_t>);

  DeviceIoReply SetDebugLevel(std::span<const uint8_t> input);
  DeviceIoReply GetPort(std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply SetPort(std::span<const uint8_t> input);
  DeviceIoReply Map(std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply Unmap(std::span<const uint8_t> input);
  DeviceIoReply ReadMemory(std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply WriteMemory(std::span<const uint8_t> input);

  // The function index a latched configuration address selects, or -1.
  int AddressedFunction(uint32_t address) const;
  // The controller whose function `function` is, or nullptr.
  Controller* ControllerOfFunction(int function);
  // A configuration-space access to the addressed function, under the lock
  // that guards it, charged to its controller or the station.
  template <typename Access>
  void AccessConfig(uint32_t address, uint32_t latencyNs, Access access);
  // The mapped window holding [address, address + count), if any.
  std::optional<MappedWindow> Resolve(uint32_t address, uint32_t count) const;
  bool StillMapped(const MappedWindow& window) const;
  // A memory request's window, still mapped, with its controller's lock held.
  struct LockedWindow {
    Controller* controller;
    MappedWindow window;
    std::unique_lock<SpinLock> lock;
  };
  // The window [address, address + count) of a well-formed request, locked;
  // else nothing, and the failed request is charged to the station.
  std::optional<LockedWindow> LockWindow(bool wellFormed, uint32_t address, uint32_t count);
  // Charges one request to the controller (under its lock) or the station.
  void Charge(Controller& controller, uint64_t latencyNs);
  void ChargeStation(uint64_t latencyNs);
  // The station's line moves on to the controller (under its lock): its
  // clock takes up the line's time. Or back to the station's own clock.
  void TakeStationLine(Controller& controller);
  void ReleaseStationLine();
  uint8_t ReadBar(Controller& controller, uint32_t barOffset);
  void WriteBar(Controller& controller, uint32_t barOffset, uint8_t value);
  void CountAccess(Controller& controller);
  void Record(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output, DeviceIoReply reply);

  MachineDescription description_;
  VirtualClock station_;             // the station's line up to its last hand-over
  std::atomic<int> lineHolder_{-1};  // the controller whose clock carries the line on, or -1
  std::vector<PciFunction> functions_;
  std::array<int16_t, 65536> functionIndex_{};
  std::vector<int16_t> functionController_;  // per function: its controller, or -1
  std::vector<std::unique_ptr<Controller>> controllers_;
  // Guards the functions that are no controller's and the allocation of mapping slots.
  mutable std::mutex stationLock_;
  std::array<std::atomic<uint32_t>, kMaxMappings> mappings_{};
  std::atomic<uint32_t> configAddress_{0};
  std::atomic<uint64_t> stationRequests_{0};
  std::atomic<std::vector<RecordedRequest>*> log_{nullptr};
  std::function<void()> deliverInterrupt_;
  std::mutex logLock_;
};

}  // namespace tamsel::sim
