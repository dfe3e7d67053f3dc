#pragma once
// The simulated machine: its PCI functions behind configuration mechanism 1,
// the controllers' register windows with their flash chips, the mappings the
// driver hands out, and the modeled time that every request advances by the
// latency model. It is the simulator's device end: it answers the I/O
// driver's requests exactly as the real driver and hardware would. No OS
// calls, no exceptions and no allocation on the request path.
//
// Driver sessions: each open of the driver's device is a session of its own
// (OpenSession), as each handle is on the real driver: it has its own
// configuration-address latch (an address write and its data access pair up
// within the session) and owns the windows mapped through it, which are
// unmapped when it closes. The machine answers requests sent to it directly
// through a session of its own.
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
// its requests then move only its own clock, and when the line ends the
// station's time moves on to its end if that is later.
//
// While lines of their own run, the boards share what a PC shares (see
// shared_resources.h): the one configuration mechanism, the host's
// processors (`host.cpus`) and each session, which serves one request at a
// time. A request waits, in modeled time, until what it needs is free, and
// the wait is charged to its board. Chip busy times of different boards
// overlap.
//
// Threads: work on the station's line comes from one thread at a time (the
// program's scan and its run one board after another), so those requests
// take no lock. Work from several threads at once runs on lines of their
// own: a request that reaches a controller then runs under that controller's
// lock only, so work on different controllers overlaps. Requests that reach
// no controller run under the station's lock.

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
#include "platform/qorio_requests.h"
#include "platform/spin_lock.h"
#include "sim/controller_window.h"
#include "sim/flash_storage.h"
#include "sim/machine_description.h"
#include "sim/pci_function.h"
#include "sim/shared_resources.h"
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
// (configuration requests: the address writes and data accesses of its
// function; memory requests: maps and unmaps of its BAR and its window's
// registers), the register accesses among them, the modeled time they took
// (their latencies), what they waited for while boards were worked on at
// once, and the modeled time at which the last of them ended.
struct ControllerAccounting {
  uint64_t requests = 0;
  uint64_t configRequests = 0;
  uint64_t memoryRequests = 0;
  RegisterAccessCounts registers;
  uint64_t busyNs = 0;
  RequestWaits waits;
  uint64_t lastEndNs = 0;
};

// Makes the chip on a controller's SPI bus over its flash bytes: normally the
// SPI NOR model (MakeSpiNorChip); tests may put a stand-in there.
using ChipFactory = std::function<std::unique_ptr<SpiBusDevice>(const FlashChipDescription&,
                                                                std::span<uint8_t>, const VirtualClock&)>;

class Machine final : public DeviceIoEnd {
  class Session;

 public:
  // The sessions the driver lets be open at once, besides the machine's own.
  static constexpr std::size_t kMaxSessions = qorio::kMaxOpenHandles;

  // `storages` holds one entry per controller of `description`, in the same order.
  // Controllers without fw_version report zeros (the loader fills it first).
  Machine(MachineDescription description, std::vector<std::unique_ptr<FlashStorage>> storages,
          const ChipFactory& makeChip);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Answers through the machine's own session.
  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override;
  // A new session, or nullptr when kMaxSessions are open. It must not
  // outlive the machine; closing it unmaps the windows mapped through it.
  std::unique_ptr<DeviceIoEnd> OpenSession();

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
  // function's configuration space while lines of their own run. Kept apart
  // from its neighbours' cache lines.
  struct alignas(64) Controller {
    mutable SpinLock lock;
    int index = 0;
    std::size_t function = 0;
    VirtualClock clock;                // the time its window and chip see
    std::atomic<bool> ownLine{false};  // its work runs on a line of its own
    std::atomic<bool> inStep{false};   // ... through a session of its own thread's (see KeepInStep)
    std::atomic<uint32_t> thread{0};   // the thread (a token) that made its last request
    std::unique_ptr<FlashStorage> storage;
    std::unique_ptr<SpiBusDevice> chip;
    std::unique_ptr<ControllerWindow> window;
    uint64_t configRequests = 0;
    uint64_t memoryRequests = 0;
    uint64_t busyNs = 0;
    RequestWaits waits;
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
  enum class RequestKind { kConfiguration, kMemory };
  static constexpr std::size_t kMaxMappings = 64;
  static constexpr uint32_t kMappingTokenBase = 0xF8A00000u;
  static constexpr std::size_t kOwnSession = 0;

  // A request's session: its number and its configuration-address latch,
  // which holds the address and the function it selects (see Latch).
  struct SessionState {
    std::size_t number = kOwnSession;
    std::atomic<uint64_t> latch{0};
    mutable std::atomic<uint32_t> thread{0};  // the thread using it (a token), or kSharedSession
  };
  static constexpr uint32_t kSharedSession = UINT32_MAX;
  // The request handlers of one session, for qorio::DispatchRequest.
  struct Handlers {
    Machine& machine;
    SessionState& session;
    DeviceIoReply SetDebugLevel(std::span<const uint8_t> input) {
      return machine.SetDebugLevel(session, input);
    }
    DeviceIoReply GetPort(std::span<const uint8_t> input, std::span<uint8_t> output) {
      return machine.GetPort(session, input, output);
    }
    DeviceIoReply SetPort(std::span<const uint8_t> input) { return machine.SetPort(session, input); }
    DeviceIoReply Map(std::span<const uint8_t> input, std::span<uint8_t> output) {
      return machine.Map(session, input, output);
    }
    DeviceIoReply Unmap(std::span<const uint8_t> input) { return machine.Unmap(session, input); }
    DeviceIoReply ReadMemory(std::span<const uint8_t> input, std::span<uint8_t> output) {
      return machine.ReadMemory(session, input, output);
    }
    DeviceIoReply WriteMemory(std::span<const uint8_t> input) { return machine.WriteMemory(session, input); }
    // A request code the driver does not know is refused, at no cost.
    DeviceIoReply Refuse() {
      machine.ChargeStation(session, RequestKind::kMemory, 0);
      return {};
    }
  };

  DeviceIoReply Answer(SessionState& session, uint32_t code, std::span<const uint8_t> input,
                       std::span<uint8_t> output);
  void CloseSession(const SessionState& session);
  DeviceIoReply SetDebugLevel(const SessionState& session, std::span<const uint8_t> input);
  DeviceIoReply GetPort(SessionState& session, std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply SetPort(SessionState& session, std::span<const uint8_t> input);
  DeviceIoReply Map(const SessionState& session, std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply Unmap(const SessionState& session, std::span<const uint8_t> input);
  DeviceIoReply ReadMemory(const SessionState& session, std::span<const uint8_t> input,
                           std::span<uint8_t> output);
  DeviceIoReply WriteMemory(const SessionState& session, std::span<const uint8_t> input);

  // True while some controller works on a line of its own.
  bool LinesRunning() const { return linesRunning_.load(std::memory_order_acquire) != 0; }
  // A latched configuration address with the function it selects, in one
  // word: the address, and the function's index + 1 (0: none) above it.
  uint64_t Latch(uint32_t address) const;
  static int LatchedFunction(uint64_t latch) { return static_cast<int>(latch >> 32) - 1; }
  // A configuration-space access to the latched function, under the lock
  // that guards it, charged to its controller or the station.
  template <typename Access>
  void AccessConfig(const SessionState& session, uint64_t latch, Access access);
  // The mapped window holding [address, address + count), if any.
  std::optional<MappedWindow> Resolve(uint32_t address, uint32_t count) const;
  bool StillMapped(const MappedWindow& window) const;
  void Unmapped(std::size_t slot);
  // A memory request's window, still mapped, with its controller's lock held
  // while lines of their own run.
  struct LockedWindow {
    Controller* controller;
    MappedWindow window;
    std::unique_lock<SpinLock> lock;
  };
  // The window [address, address + count) of a well-formed request, locked;
  // else nothing, and the failed request is charged to the station.
  std::optional<LockedWindow> LockWindow(const SessionState& session, bool wellFormed, uint32_t address,
                                         uint32_t count);
  // Charges one request to the controller (under its lock) or the station.
  void Charge(Controller& controller, const SessionState& session, RequestKind kind, uint32_t latencyNs);
  void ChargeStation(const SessionState& session, RequestKind kind, uint32_t latencyNs);
  // The earliest time at which a line of its own stands.
  uint64_t EarliestLineNs() const;
  // What a request of the session needs of the shared resources.
  SharedNeeds Needs(const SessionState& session, RequestKind kind) const;
  // The earliest time at which a line of its own that another thread than
  // `thread` works on through a session of its own stands (UINT64_MAX: none).
  uint64_t EarliestInStepNs(uint32_t thread) const;
  // A request of work on a line of its own through its thread's own session
  // waits, in real time, while that line is more than kLeadNs ahead of the
  // earliest such line of another thread: the shared resources are then
  // reserved about in the order of modeled time, whichever thread the host
  // runs first.
  void KeepInStep(Controller& controller, const SessionState& session);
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
  std::vector<Controller*> functionControllers_;  // per function: its controller, or nullptr
  std::vector<std::unique_ptr<Controller>> controllers_;
  // Guards the functions that are no controller's, the allocation of
  // mapping slots and the sessions' numbers.
  mutable std::mutex stationLock_;
  std::array<std::atomic<uint32_t>, kMaxMappings> mappings_{};
  std::array<std::size_t, kMaxMappings> mappedBy_{};  // the session each mapping was made through
  std::array<bool, kMaxSessions + 1> sessionOpen_{};
  SessionState ownSession_;
  std::mutex linesLock_;  // guards lines of their own beginning and ending
  std::atomic<int> linesRunning_{0};
  SharedResources shared_;
  std::atomic<uint64_t> stationRequests_{0};
  std::atomic<std::vector<RecordedRequest>*> log_{nullptr};
  std::function<void()> deliverInterrupt_;
  std::mutex logLock_;
};

}  // namespace tamsel::sim
