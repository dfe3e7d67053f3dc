/*
 * Simulates a PCI machine of SATA AHCI controllers, each reaching a flash chip through a window in
 * BAR0, and answers the driver's device-I/O requests against it. Requests arrive through
 * Machine::DeviceIoControl for the machine's own session or through Session objects from
 * OpenSession; Answer dispatches them to GetPort, SetPort, Map, Unmap, ReadMemory, WriteMemory and
 * SetDebugLevel. Every request charges simulated time, either to a controller's clock or to the
 * station clock. While controllers run lines of their own (BeginOwnLine to EndOwnLine), time comes
 * from reservations on shared_, and KeepInStep holds back threads that run too far ahead. Locks
 * are taken station lock or lines lock first, then a controller's spin lock.
 */
#include "sim/machine.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/qorio_requests.h"

namespace tamsel::sim {

namespace {

// Controllers without a configured bar0 get this base plus index times kDefaultBarStride; for
// example, controller 2 gets 0xF0200000.
constexpr uint32_t kDefaultBarBase = 0xF0000000u;
// How far an in-step line's clock may run past the earliest in-step line of another thread before
// KeepInStep makes it wait: 2 ms.
constexpr uint64_t kLeadNs = 2'000'000;
// KeepInStep yields this many times, then sleeps 20 µs per round.
constexpr int kYieldsBeforeSleep = 16;

// A number of the calling thread's own, never 0 or Machine::kSharedSession.
uint32_t ThreadToken() {
  // Counting starts at 1 so no token is 0, which marks a session no thread has claimed. Relaxed
  // order is enough because only uniqueness matters.
  static std::atomic<uint32_t> next{1};
  // Taken on a thread's first call and kept for that thread's life.
  thread_local const uint32_t token = next.fetch_add(1, std::memory_order_relaxed);
  return token;
}
constexpr uint32_t kDefaultBarStride = 0x100000u;
// Offset in BAR0 where the flash window starts. ReadBar and WriteBar pass only offsets in
// [kWindowInBar, kWindowInBar + kWindowSize) to the window.
constexpr uint32_t kWindowInBar = 0x1000;
constexpr uint32_t kSataAhciClass = 0x010601;

// Controller functions always expose capabilities. Without fwVersion, the version registers are
// eight zero bytes.
PciFunctionSetup ControllerSetup(const ControllerDescription& c, std::size_t index) {
  PciFunctionSetup setup;
  setup.vendorId = c.vendorId;
  setup.deviceId = c.deviceId;
  setup.multifunction = c.multifunction;
  setup.classCode = kSataAhciClass;
  setup.bar0 = c.bar0.value_or(kDefaultBarBase + static_cast<uint32_t>(index) * kDefaultBarStride);
  setup.capabilities = true;
  setup.powerManagement = c.powerManagement;
  setup.powerState = c.powerState;
  setup.versionRegisters = c.fwVersion.value_or(std::array<uint8_t, 8>{});
  return setup;
}

// Plain devices set only their IDs and multifunction; every other field keeps the PciFunctionSetup
// default.
PciFunctionSetup DeviceSetup(const DeviceDescription& d) {
  PciFunctionSetup setup;
  setup.vendorId = d.vendorId;
  setup.deviceId = d.deviceId;
  setup.multifunction = d.multifunction;
  return setup;
}

}  // namespace

// One open of the driver's device: its requests go to the machine with its
// own latch; closing it gives its number back and unmaps its windows.
class Machine::Session final : public DeviceIoEnd {
 public:
  // The number comes from OpenSession. The destructor returns it through CloseSession, which also
  // unmaps this session's windows, so a Session must not outlive its Machine.
  Session(Machine& machine, std::size_t number) : machine_(machine) { state_.number = number; }
  ~Session() override { machine_.CloseSession(state_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override {
    return machine_.Answer(state_, code, input, output);
  }

 private:
  Machine& machine_;
  SessionState state_;
};

// shared_ gets the host's CPU count, a slot length derived from the four latencies, one more
// session than kMaxSessions to cover the machine's own, and EarliestLineNs to find the earliest
// running line.
Machine::Machine(MachineDescription description, std::vector<std::unique_ptr<FlashStorage>> storages,
                 const ChipFactory& makeChip)
    : description_(std::move(description)),
      shared_(description_.host.cpus,
              ScheduleSlotNs({description_.latency.portAccessNs, description_.latency.memoryReadNs,
                              description_.latency.memoryWriteNs, description_.latency.mapNs}),
              kMaxSessions + 1, [this] { return EarliestLineNs(); }) {
  // Marks the machine's own session as taken.
  sessionOpen_[kOwnSession] = true;
  // -1 marks a location with no function. FunctionAt and ControllerAt answer nothing for it.
  functionIndex_.fill(-1);
  // Reserving the final count keeps functions_ from reallocating while controllers and devices are
  // added.
  functions_.reserve(description_.controllers.size() + description_.devices.size());
  // Controllers are paired with storages by position. Only as many controllers as there are
  // storages are built and indexed.
  for (std::size_t i = 0; i < description_.controllers.size() && i < storages.size(); ++i) {
    const ControllerDescription& c = description_.controllers[i];
    // Recorded before emplace_back, so the index equals the new function's position.
    functionIndex_[c.location.Key()] = static_cast<int16_t>(functions_.size());
    auto controller = std::make_unique<Controller>();
    controller->index = static_cast<int>(controllers_.size());
    controller->function = functions_.size();
    functions_.emplace_back(ControllerSetup(c, i));
    functionControllers_.push_back(controller.get());
    controller->storage = std::move(storages[i]);
    // The chip works on the storage's bytes and the controller's clock. The window drives the chip
    // with the grant and busy faults and the per-byte SPI latency.
    controller->chip = makeChip(c.flash, controller->storage->Bytes(), controller->clock);
    controller->window = std::make_unique<ControllerWindow>(*controller->chip, controller->clock,
                                                            WindowFaults{c.grantNever, c.grantPolls, c.busy},
                                                            description_.latency.spiByteNs);
    controller->d3After = c.d3After;
    controller->vanishAfter = c.vanishAfter;
    controller->stallAfter = c.stallAfter;
    controller->stallMs = c.stallMs;
    controller->interruptAfter = c.interruptAfter;
    controllers_.push_back(std::move(controller));
  }
  // Devices have no Controller. Their config accesses take the station path in AccessConfig.
  for (const DeviceDescription& d : description_.devices) {
    functionIndex_[d.location.Key()] = static_cast<int16_t>(functions_.size());
    functions_.emplace_back(DeviceSetup(d));
    functionControllers_.push_back(nullptr);
  }
}

Machine::~Machine() = default;

PciFunction& Machine::ControllerFunction(std::size_t controller) {
  return functions_[controllers_[controller]->function];
}

PciFunction* Machine::FunctionAt(PciLocation location) {
  const int16_t index = functionIndex_[location.Key()];
  return index < 0 ? nullptr : &functions_[static_cast<std::size_t>(index)];
}

// Yields the controller number, or nullopt for an empty location or a plain device.
std::optional<std::size_t> Machine::ControllerAt(PciLocation location) const {
  const int16_t index = functionIndex_[location.Key()];
  if (index < 0 || functionControllers_[static_cast<std::size_t>(index)] == nullptr) return std::nullopt;
  return static_cast<std::size_t>(functionControllers_[static_cast<std::size_t>(index)]->index);
}

// Hands out the lowest free number from 1. Returns nullptr when every number is open.
std::unique_ptr<DeviceIoEnd> Machine::OpenSession() {
  const std::lock_guard<std::mutex> guard(stationLock_);
  for (std::size_t number = 1; number < sessionOpen_.size(); ++number) {
    if (sessionOpen_[number]) continue;
    sessionOpen_[number] = true;
    return std::make_unique<Session>(*this, number);
  }
  return nullptr;
}

// Runs under the station lock, which Unmapped needs. Every live slot this session mapped is
// cleared before its number is freed for reuse.
void Machine::CloseSession(const SessionState& session) {
  const std::lock_guard<std::mutex> guard(stationLock_);
  for (std::size_t slot = 0; slot < kMaxMappings; ++slot) {
    if (mappings_[slot].load(std::memory_order_relaxed) != 0 && mappedBy_[slot] == session.number) {
      Unmapped(slot);
    }
  }
  sessionOpen_[session.number] = false;
}

// Under the station's lock.
void Machine::Unmapped(std::size_t slot) {
  const uint32_t entry = mappings_[slot].load(std::memory_order_relaxed);
  Controller& controller = *controllers_[(entry >> 16) - 1u];
  const std::lock_guard<SpinLock> guard(controller.lock);
  mappings_[slot].store(0, std::memory_order_release);
}

// The snapshot is taken under the controller's lock so its counters agree. The request total is
// config plus memory requests.
ControllerAccounting Machine::Accounting(std::size_t controller) const {
  const Controller& c = *controllers_[controller];
  const std::lock_guard<SpinLock> guard(c.lock);
  return {c.configRequests + c.memoryRequests,
          c.configRequests,
          c.memoryRequests,
          c.counts,
          c.busyNs,
          c.waits,
          c.clock.NowNs()};
}

// The station's own requests plus every controller's.
uint64_t Machine::RequestCount() const {
  uint64_t count = stationRequests_.load(std::memory_order_relaxed);
  for (std::size_t c = 0; c < controllers_.size(); ++c) count += Accounting(c).requests;
  return count;
}

std::size_t Machine::OpenMappings() const {
  return static_cast<std::size_t>(std::count_if(mappings_.begin(), mappings_.end(), [](const auto& m) {
    return m.load(std::memory_order_acquire) != 0;
  }));
}

// While a controller holds the station line, its clock carries the station's time, so the later of
// the two is the station's present.
uint64_t Machine::StationNowNs() const {
  const int holder = lineHolder_.load(std::memory_order_acquire);
  const uint64_t station = station_.NowNs();
  return holder < 0 ? station
                    : std::max(station, controllers_[static_cast<std::size_t>(holder)]->clock.NowNs());
}

// Read on every poll of a time-out: the clock and the line's mark are
// atomics, so no lock is taken.
uint64_t Machine::ControllerNowNs(std::size_t controller) const {
  // A controller on its own line keeps its own time. Otherwise it counts as no earlier than the
  // station.
  const Controller& c = *controllers_[controller];
  return c.ownLine.load(std::memory_order_relaxed) ? c.clock.NowNs()
                                                   : std::max(c.clock.NowNs(), StationNowNs());
}

// Called before the controller runs on its own. If it held the station line, that line is dropped
// and its time folded into the station first. A repeated call only moves the clock to startNs.
void Machine::BeginOwnLine(std::size_t controller, uint64_t startNs) {
  Controller& c = *controllers_[controller];
  const std::lock_guard<std::mutex> lines(linesLock_);
  const std::lock_guard<SpinLock> guard(c.lock);
  int holder = c.index;
  if (lineHolder_.compare_exchange_strong(holder, -1, std::memory_order_acq_rel)) {
    station_.AdvanceTo(c.clock.NowNs());
  }
  c.clock.AdvanceTo(startNs);
  if (c.ownLine.load(std::memory_order_relaxed)) return;
  // Work at once begins where the station stands: no line starts before it.
  if (linesRunning_.load(std::memory_order_relaxed) == 0) shared_.Begin(std::min(StationNowNs(), startNs));
  c.ownLine.store(true, std::memory_order_relaxed);
  linesRunning_.fetch_add(1, std::memory_order_acq_rel);
}

// Clears the line's mark if set, brings the station up to the controller's clock, and returns that
// time. For example, a controller ending at 8 ms moves the station to 8 ms.
uint64_t Machine::EndOwnLine(std::size_t controller) {
  Controller& c = *controllers_[controller];
  const std::lock_guard<std::mutex> lines(linesLock_);
  const std::lock_guard<SpinLock> guard(c.lock);
  if (c.ownLine.load(std::memory_order_relaxed)) {
    c.ownLine.store(false, std::memory_order_relaxed);
    linesRunning_.fetch_sub(1, std::memory_order_acq_rel);
  }
  station_.AdvanceTo(c.clock.NowNs());
  return c.clock.NowNs();
}

// Describes a request to shared_: its session, whether it is configuration, and how many sessions
// work at once.
SharedNeeds Machine::Needs(const SessionState& session, RequestKind kind) const {
  SharedNeeds needs;
  needs.session = session.number;
  needs.configuration = kind == RequestKind::kConfiguration;
  // Each line through a session of its own thread's is a session at work;
  // the other lines share sessions and count as one.
  std::size_t inStep = 0;
  bool sharing = false;
  for (const std::unique_ptr<Controller>& c : controllers_) {
    if (!c->ownLine.load(std::memory_order_relaxed)) continue;
    if (c->inStep.load(std::memory_order_relaxed)) {
      ++inStep;
    } else {
      sharing = true;
    }
  }
  // For example, three own lines, two in step and one sharing, give 2 + 1 = 3. With no own lines
  // the count is still 1.
  needs.sessionsAtWork = std::max<std::size_t>(inStep + (sharing ? 1 : 0), 1);
  return needs;
}

// Earliest clock among in-step own lines run by threads other than thread. UINT64_MAX when there
// is none.
uint64_t Machine::EarliestInStepNs(uint32_t thread) const {
  uint64_t earliest = UINT64_MAX;
  for (const std::unique_ptr<Controller>& c : controllers_) {
    if (c->ownLine.load(std::memory_order_relaxed) && c->inStep.load(std::memory_order_relaxed) &&
        c->thread.load(std::memory_order_relaxed) != thread) {
      earliest = std::min(earliest, c->clock.NowNs());
    }
  }
  return earliest;
}

// The first thread to use a session claims it. A second thread marks it shared for good, and lines
// through a shared session are never in step. An in-step line waits while its clock is more than
// kLeadNs past the earliest in-step line of another thread. Callers run this before taking the
// controller's lock, so a waiting thread holds none.
void Machine::KeepInStep(Controller& controller, const SessionState& session) {
  if (!controller.ownLine.load(std::memory_order_relaxed)) return;
  const uint32_t me = ThreadToken();
  uint32_t user = session.thread.load(std::memory_order_relaxed);
  if (user == 0 && session.thread.compare_exchange_strong(user, me, std::memory_order_relaxed)) user = me;
  if (user != me && user != kSharedSession) session.thread.store(kSharedSession, std::memory_order_relaxed);
  // user still holds the other thread's token after the session is marked shared, so the line is
  // not in step either way.
  const bool inStep = user == me;
  controller.thread.store(me, std::memory_order_relaxed);
  controller.inStep.store(inStep, std::memory_order_relaxed);
  const auto ahead = [&] {
    const uint64_t earliest = EarliestInStepNs(me);
    return earliest != UINT64_MAX && controller.clock.NowNs() > earliest + kLeadNs;
  };
  for (int round = 0; inStep && ahead(); ++round) {
    if (round < kYieldsBeforeSleep) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
}

// shared_'s view of the earliest running line. Falls back to the station's time when no line of
// its own runs.
uint64_t Machine::EarliestLineNs() const {
  uint64_t earliest = UINT64_MAX;
  for (const std::unique_ptr<Controller>& c : controllers_) {
    if (c->ownLine.load(std::memory_order_relaxed)) earliest = std::min(earliest, c->clock.NowNs());
  }
  return earliest == UINT64_MAX ? station_.NowNs() : earliest;
}

// The previous holder's time is folded into the station, then this controller's clock is brought
// up to the station. Work on the station line thus runs as one sequence across controllers.
void Machine::TakeStationLine(Controller& controller) {
  if (lineHolder_.load(std::memory_order_relaxed) == controller.index) return;
  const int previous = lineHolder_.exchange(controller.index, std::memory_order_acq_rel);
  if (previous >= 0 && previous != controller.index) {
    station_.AdvanceTo(controllers_[static_cast<std::size_t>(previous)]->clock.NowNs());
  }
  controller.clock.AdvanceTo(station_.NowNs());
}

// Before a station request, the holder's time passes to the station, so the request comes after
// that work.
void Machine::ReleaseStationLine() {
  if (lineHolder_.load(std::memory_order_relaxed) < 0) return;
  const int previous = lineHolder_.exchange(-1, std::memory_order_acq_rel);
  if (previous >= 0) station_.AdvanceTo(controllers_[static_cast<std::size_t>(previous)]->clock.NowNs());
}

// The request path: the work of one line at a time is counted and its clock
// moved on; while lines of their own run, the shared resources are reserved.
inline void Machine::Charge(Controller& controller, const SessionState& session, RequestKind kind,
                            uint32_t latencyNs) {
  // Counts the request and its latency as busy time. A controller not on its own line is first
  // given the station line.
  const bool configuration = kind == RequestKind::kConfiguration;
  ++(configuration ? controller.configRequests : controller.memoryRequests);
  controller.busyNs += latencyNs;
  if (!controller.ownLine.load(std::memory_order_relaxed) &&
      lineHolder_.load(std::memory_order_relaxed) != controller.index) {
    TakeStationLine(controller);
  }
  // With no own lines running, time simply adds up. Otherwise shared_ returns when the work ends,
  // counting any wait in the controller's waits.
  if (!LinesRunning()) {
    controller.clock.Advance(latencyNs);
    return;
  }
  controller.clock.AdvanceTo(
      shared_.Reserve(Needs(session, kind), controller.clock.NowNs(), latencyNs, controller.waits));
}

// Every station request is counted. Malformed requests pass 0 and cost no time, even while lines
// run.
void Machine::ChargeStation(const SessionState& session, RequestKind kind, uint32_t latencyNs) {
  stationRequests_.fetch_add(1, std::memory_order_relaxed);
  ReleaseStationLine();
  if (!LinesRunning() || latencyNs == 0) {
    station_.Add(latencyNs);
    return;
  }
  RequestWaits waits;  // the station's own requests wait uncounted
  station_.AdvanceTo(shared_.Reserve(Needs(session, kind), station_.NowNs(), latencyNs, waits));
}

namespace {

// The data port covers four byte lanes, kConfigDataPort to kConfigDataPort + 3. Handlers take the
// lane as port & 3.
bool IsConfigDataPort(uint32_t port) {
  return port >= qorio::kConfigDataPort && port <= qorio::kConfigDataPort + 3u;
}

// The request codes the driver answers; any other is refused without cost.
}  // namespace

// Requests made on the machine itself use its own session's latch and thread.
DeviceIoReply Machine::DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                       std::span<uint8_t> output) {
  return Answer(ownSession_, code, input, output);
}

// Handlers bind this machine and session for the dispatcher. The exchange is recorded only while a
// log is set.
DeviceIoReply Machine::Answer(SessionState& session, uint32_t code, std::span<const uint8_t> input,
                              std::span<uint8_t> output) {
  Handlers handlers{*this, session};
  const DeviceIoReply reply = qorio::DispatchRequest(handlers, code, input, output);
  if (log_.load(std::memory_order_acquire) != nullptr) Record(code, input, output, reply);
  return reply;
}

// Costs one map latency on the station, whatever the input holds.
DeviceIoReply Machine::SetDebugLevel(const SessionState& session, std::span<const uint8_t> input) {
  ChargeStation(session, RequestKind::kMemory, description_.latency.mapNs);
  return qorio::AcceptDebugLevel(input);
}

// The low 32 bits keep the written address. The upper bits hold the function index plus one, or 0
// when the address names no function; for example, function 2 gives 3.
uint64_t Machine::Latch(uint32_t address) const {
  const std::optional<uint16_t> key = qorio::ConfigFunctionKey(address);
  const int function = key ? functionIndex_[*key] : -1;
  return address | static_cast<uint64_t>(function + 1) << 32;
}

// access(function or nullptr) runs under the lock of whatever it touches.
template <typename Access>
void Machine::AccessConfig(const SessionState& session, uint64_t latch, Access access) {
  // The function comes from the session's latch. Controller functions are charged to the
  // controller; devices and empty locations are charged to the station under the station lock.
  const uint32_t latencyNs = description_.latency.portAccessNs;
  const int index = LatchedFunction(latch);
  if (Controller* controller = index < 0 ? nullptr : functionControllers_[static_cast<std::size_t>(index)]) {
    std::unique_lock<SpinLock> guard(controller->lock, std::defer_lock);
    // The controller's lock is taken only while lines run, and only after KeepInStep, so a thread
    // never waits while holding it.
    if (LinesRunning()) {
      KeepInStep(*controller, session);
      guard.lock();
    }
    Charge(*controller, session, RequestKind::kConfiguration, latencyNs);
    access(&functions_[controller->function]);
    return;
  }
  const std::lock_guard<std::mutex> guard(stationLock_);
  ChargeStation(session, RequestKind::kConfiguration, latencyNs);
  access(index < 0 ? nullptr : &functions_[static_cast<std::size_t>(index)]);
}

DeviceIoReply Machine::GetPort(SessionState& session, std::span<const uint8_t> input,
                               std::span<uint8_t> output) {
  qorio::PortRecord record;
  if (!qorio::Decode(input, record) || output.size() < 4) {
    ChargeStation(session, RequestKind::kConfiguration, 0);
    return {};
  }
  // Stays all ones when the port is unknown or no function answers.
  uint32_t value = 0xFFFFFFFFu;  // an undecoded port floats high
  const uint64_t latch = session.latch.load(std::memory_order_relaxed);
  const auto address = static_cast<uint32_t>(latch);
  // A 4-byte read of the address port returns the latched address.
  if (record.port == qorio::kConfigAddressPort && record.width == 4) {
    AccessConfig(session, latch, [](PciFunction*) {});
    value = address;
  } else if (IsConfigDataPort(record.port)) {
    AccessConfig(session, latch, [&](PciFunction* function) {
      const uint32_t lane = record.port & 3;
      // Width is clipped to the dword; for example, a 4-byte read at lane 2 reads offsets 2 and 3
      // into value bytes 0 and 1, and the upper bytes stay 0xFF.
      const uint32_t width = std::min<uint32_t>(record.width, 4 - lane);
      for (uint32_t i = 0; i < width && function != nullptr; ++i) {
        const auto offset = static_cast<uint8_t>((address & 0xFC) + lane + i);
        value = (value & ~(0xFFu << (8 * i))) | uint32_t{function->ReadConfig(offset)} << (8 * i);
      }
    });
  } else {
    ChargeStation(session, RequestKind::kConfiguration, description_.latency.portAccessNs);
  }
  qorio::StoreLe32(output.data(), value);
  return {true, 4};
}

DeviceIoReply Machine::SetPort(SessionState& session, std::span<const uint8_t> input) {
  qorio::PortRecord record;
  if (!qorio::Decode(input, record)) {
    ChargeStation(session, RequestKind::kConfiguration, 0);
    return {};
  }
  if (record.port == qorio::kConfigAddressPort && record.width == 4) {
    // The latch belongs to the session, so later data-port accesses through this session reach the
    // function chosen here.
    const uint64_t latch = Latch(qorio::LatchedConfigAddress(record.value));
    session.latch.store(latch, std::memory_order_relaxed);
    AccessConfig(session, latch, [](PciFunction*) {});
  } else if (IsConfigDataPort(record.port)) {
    const uint64_t latch = session.latch.load(std::memory_order_relaxed);
    const auto address = static_cast<uint32_t>(latch);
    AccessConfig(session, latch, [&](PciFunction* function) {
      const uint32_t lane = record.port & 3;
      const uint32_t width = std::min<uint32_t>(record.width, 4 - lane);
      // Value bytes go low first to consecutive offsets within the latched dword. Writes to an
      // empty location are dropped.
      for (uint32_t i = 0; i < width && function != nullptr; ++i) {
        const auto offset = static_cast<uint8_t>((address & 0xFC) + lane + i);
        function->WriteConfig(offset, static_cast<uint8_t>(record.value >> (8 * i)));
      }
    });
  } else {
    ChargeStation(session, RequestKind::kConfiguration, description_.latency.portAccessNs);
  }
  return {true, 0};
}

DeviceIoReply Machine::Map(const SessionState& session, std::span<const uint8_t> input,
                           std::span<uint8_t> output) {
  qorio::MemRecord record;
  // A 64-bit system replies with eight bytes, and the bytes past the 32-bit token are zero.
  const uint32_t replySize = description_.system64Bit ? 8 : 4;
  if (!qorio::Decode(input, record) || record.length != qorio::kWindowLength || output.size() < replySize) {
    ChargeStation(session, RequestKind::kMemory, 0);
    return {};
  }
  const std::lock_guard<std::mutex> slots(stationLock_);
  for (std::size_t c = 0; c < controllers_.size(); ++c) {
    Controller& controller = *controllers_[c];
    const std::lock_guard<SpinLock> guard(controller.lock);
    const PciFunction& function = functions_[controller.function];
    const uint64_t base = function.Bar0Base();
    const uint64_t end = base + function.Bar0Size();
    // A BAR base of 0 counts as unassigned. The whole requested range must lie inside one
    // controller's BAR0.
    if (base == 0 || record.address < base || uint64_t{record.address} + record.length > end) continue;
    Charge(controller, session, RequestKind::kMemory, description_.latency.mapNs);
    for (std::size_t slot = 0; slot < kMaxMappings; ++slot) {
      if (mappings_[slot].load(std::memory_order_relaxed) != 0) continue;
      const auto barOffset = static_cast<uint32_t>(record.address - base);
      mappedBy_[slot] = session.number;
      mappings_[slot].store(static_cast<uint32_t>(c + 1) << 16 | barOffset, std::memory_order_release);
      std::fill(output.begin(), output.begin() + replySize, uint8_t{0});
      // The token names the slot: kMappingTokenBase plus slot times the window length.
      qorio::StoreLe32(output.data(), kMappingTokenBase + static_cast<uint32_t>(slot) * qorio::kWindowLength);
      return {true, replySize};
    }
    // The map latency is already charged to the controller when this fails.
    return {};  // every mapping slot in use
  }
  // No controller's BAR0 holds the range: charged to the station.
  ChargeStation(session, RequestKind::kMemory, description_.latency.mapNs);
  return {};
}

DeviceIoReply Machine::Unmap(const SessionState& session, std::span<const uint8_t> input) {
  qorio::MemRecord record;
  if (!qorio::Decode(input, record)) {
    ChargeStation(session, RequestKind::kMemory, 0);
    return {};
  }
  const std::lock_guard<std::mutex> slots(stationLock_);
  const std::optional<MappedWindow> window = Resolve(record.address, 1);
  // The token must name a live slot and point at its window's start, not inside it.
  if (!window || (record.address - kMappingTokenBase) % qorio::kWindowLength != 0) {
    ChargeStation(session, RequestKind::kMemory, description_.latency.mapNs);
    return {};
  }
  Controller& controller = *controllers_[window->controller];
  const std::lock_guard<SpinLock> guard(controller.lock);
  Charge(controller, session, RequestKind::kMemory, description_.latency.mapNs);
  mappings_[window->slot].store(0, std::memory_order_release);
  return {true, 0};
}

// For example, an address of kMappingTokenBase + 2 * kWindowLength + 0x10 with count 4 resolves to
// slot 2 at BAR offset entry + 0x10. A zero entry or a count running past the window gives
// nullopt.
std::optional<Machine::MappedWindow> Machine::Resolve(uint32_t address, uint32_t count) const {
  if (address < kMappingTokenBase) return std::nullopt;
  const uint32_t relative = address - kMappingTokenBase;
  const uint32_t slot = relative / qorio::kWindowLength;
  const uint32_t offset = relative % qorio::kWindowLength;
  if (slot >= kMaxMappings || offset + count > qorio::kWindowLength) return std::nullopt;
  const uint32_t entry = mappings_[slot].load(std::memory_order_acquire);
  if (entry == 0) return std::nullopt;
  return MappedWindow{(entry >> 16) - 1u, (entry & 0xFFFFu) + offset, slot, entry};
}

// Checked under the controller's lock: a window unmapped meanwhile answers no more.
bool Machine::StillMapped(const MappedWindow& window) const {
  // The whole entry is compared, so a slot unmapped and mapped again in the meantime also fails.
  return mappings_[window.slot].load(std::memory_order_acquire) == window.entry;
}

// Each fault fires once, on the access whose count equals its threshold. A threshold of 0 disables
// it. The stall length is converted from milliseconds to nanoseconds.
void Machine::CountAccess(Controller& controller) {
  ++controller.accesses;
  if (controller.d3After != 0 && controller.accesses == controller.d3After) {
    functions_[controller.function].DropToD3();
  }
  if (controller.vanishAfter != 0 && controller.accesses == controller.vanishAfter) {
    functions_[controller.function].StopAnswering();
  }
  if (controller.stallAfter != 0 && controller.accesses == controller.stallAfter) {
    controller.window->Stall(uint64_t{controller.stallMs} * 1'000'000u);
  }
  if (controller.interruptAfter != 0 && controller.accesses == controller.interruptAfter &&
      deliverInterrupt_) {
    deliverInterrupt_();
  }
}

// Offsets outside the flash window read 0.
uint8_t Machine::ReadBar(Controller& controller, uint32_t barOffset) {
  if (barOffset >= kWindowInBar && barOffset < kWindowInBar + kWindowSize) {
    return controller.window->Read(barOffset - kWindowInBar);
  }
  return 0;
}

// Writes outside the flash window are dropped.
void Machine::WriteBar(Controller& controller, uint32_t barOffset, uint8_t value) {
  if (barOffset >= kWindowInBar && barOffset < kWindowInBar + kWindowSize) {
    controller.window->Write(barOffset - kWindowInBar, value);
  }
}

// On success the controller's lock travels with the result and is held until the caller's access
// ends. A malformed, unresolved or no-longer-mapped request is charged to the station at no cost.
std::optional<Machine::LockedWindow> Machine::LockWindow(const SessionState& session, bool wellFormed,
                                                         uint32_t address, uint32_t count) {
  if (const std::optional<MappedWindow> window = wellFormed ? Resolve(address, count) : std::nullopt) {
    Controller& controller = *controllers_[window->controller];
    std::unique_lock<SpinLock> lock(controller.lock, std::defer_lock);
    if (LinesRunning()) {
      KeepInStep(controller, session);
      lock.lock();
    }
    if (StillMapped(*window)) {
      return LockedWindow{&controller, *window, std::move(lock)};
    }
  }
  ChargeStation(session, RequestKind::kMemory, 0);
  return std::nullopt;
}

DeviceIoReply Machine::ReadMemory(const SessionState& session, std::span<const uint8_t> input,
                                  std::span<uint8_t> output) {
  qorio::MemRecord record;
  // Reads of 1 to 4 bytes whose output fits are accepted.
  const bool valid = qorio::Decode(input, record) && record.length >= 1 && record.length <= 4 &&
                     output.size() >= record.length;
  const std::optional<LockedWindow> window = LockWindow(session, valid, record.address, record.length);
  if (!window) {
    return {};
  }
  Controller& controller = *window->controller;
  Charge(controller, session, RequestKind::kMemory, description_.latency.memoryReadNs);
  const bool decodes = functions_[controller.function].DecodesMemory();
  // Bytes come from consecutive BAR offsets, lowest first.
  for (uint32_t i = 0; i < record.length; ++i) {
    output[i] =
        decodes ? ReadBar(controller, window->window.barOffset + i) : 0xFF;  // master abort reads all ones
  }
  // Reads of a function that stopped decoding still count, and can still fire faults.
  ++controller.counts.reads;
  CountAccess(controller);
  return {true, record.length};
}

DeviceIoReply Machine::WriteMemory(const SessionState& session, std::span<const uint8_t> input) {
  qorio::MemRecord record;
  // Writes take 1 to 4 bytes; the output span is not checked here.
  const bool valid = qorio::Decode(input, record) && record.length >= 1 && record.length <= 4;
  const std::optional<LockedWindow> window = LockWindow(session, valid, record.address, record.length);
  if (!window) {
    return {};
  }
  Controller& controller = *window->controller;
  Charge(controller, session, RequestKind::kMemory, description_.latency.memoryWriteNs);
  if (functions_[controller.function].DecodesMemory()) {
    for (uint32_t i = 0; i < record.length; ++i) {
      // Value bytes go low first to consecutive BAR offsets. A function that no longer decodes
      // memory drops the write, but it is still counted.
      WriteBar(controller, window->window.barOffset + i, static_cast<uint8_t>(record.value >> (8 * i)));
    }
  }
  ++controller.counts.writes;
  CountAccess(controller);
  return {true, record.length};
}

void Machine::Record(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                     DeviceIoReply reply) {
  RecordedRequest request;
  request.code = code;
  request.input.assign(input.begin(), input.end());
  request.outputSize = static_cast<uint32_t>(output.size());
  request.succeeded = reply.succeeded;
  request.bytesReturned = reply.bytesReturned;
  // Only the returned part of the output is kept, bounded by the output's size.
  const std::size_t written = std::min<std::size_t>(reply.bytesReturned, output.size());
  request.output.assign(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(written));
  // The log is read again under the log lock, so a log cleared meanwhile receives nothing.
  const std::lock_guard<std::mutex> guard(logLock_);
  if (std::vector<RecordedRequest>* log = log_.load(std::memory_order_acquire))
    log->push_back(std::move(request));
}

}  // namespace tamsel::sim
