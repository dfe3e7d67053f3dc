/*
 * Serves the QorIO device requests on Linux from a sysfs tree of PCI functions. Start lists the
 * functions and opens each one's config file, read-write only for a supported controller with
 * header type 0. It then indexes them by bus/device/function key. Each session sends its requests
 * through qorio::DispatchRequest into Handlers, which call back into the driver with that
 * session's own configuration-address latch. Port requests read and write config files through the
 * latch. Map requests mmap one page of a supported controller's BAR0 and return a token that later
 * memory requests resolve back to that page. A shared mutex lets requests run together, while
 * start, stop, map and unmap run alone.
 */
#include "platform/linux_pci_driver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "platform/qorio_dispatch.h"
#include "platform/qorio_requests.h"
#include "platform/real_hardware_platform.h"
#include "platform/supported_controller_ids.h"
#include "qorio_config_writes.h"

namespace tamsel {

namespace {

namespace fs = std::filesystem;

// One page: the size of every mapped window and the spacing between mapping tokens.
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kMappingTokenBase = 0xF8A00000u;
// Limits the live windows, and with them the token range that Resolve accepts above
// kMappingTokenBase.
constexpr std::size_t kMaxMappings = 64;
constexpr uint64_t kResourceMemory = 0x200;  // IORESOURCE_MEM
constexpr uint8_t kHeaderTypeOffset = 0x0E;  // its low 7 bits: 0 for an endpoint's header

// The kernel's width decides the map reply's size, as a kernel driver's pointer would.
bool KernelIs64Bit() {
  // On machines such as "x86_64" or "aarch64" the machine name contains "64"; on others such as
  // "armv7l" it does not. If uname fails, the process's own pointer width decides.
  utsname name{};
  if (uname(&name) != 0) return sizeof(void*) == 8;
  return std::strstr(name.machine, "64") != nullptr;
}

struct PresentFunction {
  std::string path;   // the function's sysfs directory
  // The descriptor is kept open from Start until CloseAll; -1 means not open.
  int configFd = -1;  // read-only unless the function is a supported controller
  bool supported = false;
  uint64_t bar0Start = 0;
  // Map uses 0 to skip this function, which ReadBar0Resource never produces, because it rejects a
  // zero start and an empty range.
  uint64_t bar0End = 0;  // inclusive, as sysfs prints it; 0: no memory BAR0
};

struct WindowMapping {
  volatile uint8_t* bytes = nullptr;  // nullptr: slot free
};

// "0000:03:00.0" -> bus/device/function key; false for other domains or shapes.
bool ParseFunctionName(const std::string& name, uint16_t& key) {
  // In this format string sscanf returns 4 only when nothing follows the function digit; a
  // trailing character fills tail and gives 5, so "0000:03:00.0x" is refused.
  unsigned domain = 0, bus = 0, device = 0, function = 0;
  char tail = 0;
  if (std::sscanf(name.c_str(), "%4x:%2x:%2x.%1x%c", &domain, &bus, &device, &function, &tail) != 4)
    return false;
  // %2x accepts device numbers up to 0xFF, but a device number has only five bits.
  if (domain != 0 || bus > 0xFF || device > 0x1F || function > 7) return false;
  // Example: "0000:03:1f.2" gives (3 << 8) | (0x1F << 3) | 2 = 0x03FA, the index into index_.
  key = static_cast<uint16_t>(bus << 8 | device << 3 | function);
  return true;
}

bool ReadBar0Resource(const std::string& functionPath, uint64_t& start, uint64_t& end) {
  // The first line of sysfs's resource file describes BAR0 as start, end and flags in hex.
  std::ifstream in(functionPath + "/resource");
  unsigned long long first = 0, last = 0, flags = 0;
  std::string line;
  if (!std::getline(in, line) || std::sscanf(line.c_str(), "%llx %llx %llx", &first, &last, &flags) != 3) {
    return false;
  }
  if ((flags & kResourceMemory) == 0 || first == 0 || last <= first) return false;
  start = first;
  end = last;
  return true;
}

uint8_t ConfigByte(const PresentFunction& function, uint8_t offset) {
  uint8_t value = 0xFF;
  // If the read fails or comes up short, the result is 0xFF, the same value an absent function
  // reads as.
  return pread(function.configFd, &value, 1, offset) == 1 ? value : uint8_t{0xFF};
}

std::string OpenFailure(const std::string& path, const char* access) {
  return "cannot open " + path + " for " + access + ": " + std::strerror(errno) +
         (errno == EACCES || errno == EPERM ? " (the driver needs root)" : "");
}

// Opens the function's configuration file read-only, and again for writing
// only when its IDs are those of a supported controller and its header type
// is 0: the files of every other function are never open for writing.
bool OpenConfig(PresentFunction& function, std::string& error) {
  const std::string config = function.path + "/config";
  function.configFd = open(config.c_str(), O_RDONLY | O_CLOEXEC);
  if (function.configFd < 0) {
    error = OpenFailure(config, "reading");
    return false;
  }
  // Vendor ID at offset 0 and device ID at offset 2, each little-endian: bytes 0x34 0x12 give
  // 0x1234.
  std::array<uint8_t, 4> ids{};
  const ssize_t got = pread(function.configFd, ids.data(), ids.size(), 0);
  if (got != static_cast<ssize_t>(ids.size())) {
    error = "cannot read " + config + ": " + (got < 0 ? std::strerror(errno) : "it holds no IDs");
    return false;
  }
  function.supported = IsSupportedControllerId(static_cast<uint16_t>(ids[0] | ids[1] << 8),
                                               static_cast<uint16_t>(ids[2] | ids[3] << 8)) &&
                       (ConfigByte(function, kHeaderTypeOffset) & 0x7F) == 0;
  if (!function.supported) return true;
  // The read-only descriptor is swapped for a read-write one. If the reopen fails, configFd is -1,
  // and Start has nothing left to close.
  close(function.configFd);
  function.configFd = open(config.c_str(), O_RDWR | O_CLOEXEC);
  if (function.configFd < 0) {
    error = OpenFailure(config, "reading and writing");
    return false;
  }
  return true;
}

// Adapts ConfigByte to the void* callback that qorio_config_write_honoured takes, so that table
// can read the function's current bytes.
uint8_t ReadConfigOf(void* function, uint8_t offset) {
  return ConfigByte(*static_cast<const PresentFunction*>(function), offset);
}

class LinuxPciDriver final : public InProcessDriver {
 public:
  explicit LinuxPciDriver(std::string sysfsDevices) : sysfsDevices_(std::move(sysfsDevices)) {
    // -1 marks a key with no present function, which lets Addressed answer null for it.
    index_.fill(-1);
  }
  // Unmaps the windows and closes the config files, so none outlive the driver.
  ~LinuxPciDriver() override { Stop(); }

  bool Start(std::string& error) override;
  void Stop() override;
  DeviceIoEnd& Device() override;
  std::unique_ptr<DeviceIoEnd> OpenSession() override;

 private:
  class Session;
  // The request handlers of one session, for qorio::DispatchRequest.
  struct Handlers {
    LinuxPciDriver& driver;
    std::atomic<uint32_t>& configAddress;  // the session's latch
    DeviceIoReply SetDebugLevel(std::span<const uint8_t> input) { return qorio::AcceptDebugLevel(input); }
    DeviceIoReply GetPort(std::span<const uint8_t> input, std::span<uint8_t> output) {
      return driver.GetPort(configAddress, input, output);
    }
    DeviceIoReply SetPort(std::span<const uint8_t> input) { return driver.SetPort(configAddress, input); }
    DeviceIoReply Map(std::span<const uint8_t> input, std::span<uint8_t> output) {
      return driver.Map(input, output);
    }
    DeviceIoReply Unmap(std::span<const uint8_t> input) { return driver.Unmap(input); }
    DeviceIoReply ReadMemory(std::span<const uint8_t> input, std::span<uint8_t> output) {
      return driver.ReadMemory(input, output);
    }
    DeviceIoReply WriteMemory(std::span<const uint8_t> input) { return driver.WriteMemory(input); }
    // An empty reply, the same one every other refused request gets here.
    static DeviceIoReply Refuse() { return {}; }
  };

  DeviceIoReply Answer(std::atomic<uint32_t>& configAddress, uint32_t code, std::span<const uint8_t> input,
                       std::span<uint8_t> output);
  // Unmaps every window and closes every file (under the lock held alone).
  void CloseAll();
  PresentFunction* Addressed(uint32_t address);
  DeviceIoReply GetPort(const std::atomic<uint32_t>& configAddress, std::span<const uint8_t> input,
                        std::span<uint8_t> output);
  DeviceIoReply SetPort(std::atomic<uint32_t>& configAddress, std::span<const uint8_t> input);
  DeviceIoReply Map(std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply Unmap(std::span<const uint8_t> input);
  DeviceIoReply ReadMemory(std::span<const uint8_t> input, std::span<uint8_t> output);
  DeviceIoReply WriteMemory(std::span<const uint8_t> input);
  volatile uint8_t* Resolve(uint32_t address, uint32_t count);

  // Shared by requests; held alone by start, stop, map and unmap, which
  // change the functions and the mapped windows.
  std::shared_mutex lock_;
  std::string sysfsDevices_;
  std::vector<PresentFunction> functions_;
  // Maps a bus/device/function key to a position in functions_; it is refilled by Start and
  // cleared by CloseAll.
  std::array<int16_t, 65536> index_{};
  std::array<WindowMapping, kMaxMappings> mappings_{};
  // Counts open sessions against qorio::kMaxOpenHandles; the driver's own session is not included.
  std::atomic<std::size_t> sessions_{0};
  // Created on the first call to Device() and kept for the driver's life, so the returned
  // reference stays valid.
  std::unique_ptr<DeviceIoEnd> ownSession_;
  // Read by Answer under the lock, so requests that arrive before Start or after Stop get an empty
  // reply.
  bool started_ = false;
};

// One open of the device: its own configuration-address latch. An opened
// session counts against the handle limit and gives its place back when it
// goes; the driver's own does not count.
class LinuxPciDriver::Session final : public DeviceIoEnd {
 public:
  Session(LinuxPciDriver& driver, bool counted) : driver_(driver), counted_(counted) {}
  ~Session() override {
    // Gives back the place taken in OpenSession; an uncounted session never took one.
    if (counted_) driver_.sessions_.fetch_sub(1);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override {
    return driver_.Answer(configAddress_, code, input, output);
  }

 private:
  LinuxPciDriver& driver_;
  bool counted_;
  // Each session starts with a latch of 0 and keeps its own, so one open's address write does not
  // move another's.
  std::atomic<uint32_t> configAddress_{0};
};

DeviceIoEnd& LinuxPciDriver::Device() {
  if (ownSession_ == nullptr) ownSession_ = std::make_unique<Session>(*this, false);
  return *ownSession_;
}

std::unique_ptr<DeviceIoEnd> LinuxPciDriver::OpenSession() {
  // The place is taken first and given back if it went over the limit. When racing callers reach
  // the limit together, each sees a distinct previous count, so the count never stays above the
  // limit.
  if (sessions_.fetch_add(1) >= qorio::kMaxOpenHandles) {
    sessions_.fetch_sub(1);
    return nullptr;
  }
  return std::make_unique<Session>(*this, true);
}

bool LinuxPciDriver::Start(std::string& error) {
  // Stop takes and then releases the exclusive lock. A second start therefore first drops every
  // window and file, and the lock is taken again below.
  Stop();
  const std::lock_guard<std::shared_mutex> exclusive(lock_);
  std::error_code ec;
  fs::directory_iterator it(sysfsDevices_, ec);
  if (ec) {
    error = "cannot list PCI functions in " + sysfsDevices_ + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    uint16_t key = 0;
    // Entries whose names do not parse are skipped, including functions in a domain other than 0.
    if (!ParseFunctionName(entry.path().filename().string(), key)) continue;
    PresentFunction function;
    function.path = entry.path().string();
    if (!OpenConfig(function, error)) {
      // This function has not yet been stored in functions_, so CloseAll would not close its
      // descriptor.
      if (function.configFd >= 0) close(function.configFd);
      // On any failure, the functions opened before this one are closed too, and the driver stays
      // unstarted.
      CloseAll();
      return false;
    }
    // A failed read leaves both bounds at 0, which Map takes to mean there is no window to map.
    if (function.supported) ReadBar0Resource(function.path, function.bar0Start, function.bar0End);
    index_[key] = static_cast<int16_t>(functions_.size());
    functions_.push_back(std::move(function));
  }
  started_ = true;
  return true;
}

void LinuxPciDriver::Stop() {
  const std::lock_guard<std::shared_mutex> exclusive(lock_);
  CloseAll();
}

void LinuxPciDriver::CloseAll() {
  for (WindowMapping& mapping : mappings_) {
    // Every window is one page, so kPage is the length to unmap.
    if (mapping.bytes != nullptr) munmap(const_cast<uint8_t*>(mapping.bytes), kPage);
    mapping.bytes = nullptr;
  }
  for (PresentFunction& function : functions_) {
    if (function.configFd >= 0) close(function.configFd);
  }
  functions_.clear();
  index_.fill(-1);
  started_ = false;
}

DeviceIoReply LinuxPciDriver::Answer(std::atomic<uint32_t>& configAddress, uint32_t code,
                                     std::span<const uint8_t> input, std::span<uint8_t> output) {
  Handlers handlers{*this, configAddress};
  // Map and Unmap change mappings_, so they run alone. The other requests only read it and the
  // function list, and may run together under the shared lock.
  if (code == qorio::kIoctlMap || code == qorio::kIoctlUnmap) {
    const std::lock_guard<std::shared_mutex> exclusive(lock_);
    return started_ ? qorio::DispatchRequest(handlers, code, input, output) : DeviceIoReply{};
  }
  const std::shared_lock<std::shared_mutex> shared(lock_);
  return started_ ? qorio::DispatchRequest(handlers, code, input, output) : DeviceIoReply{};
}

PresentFunction* LinuxPciDriver::Addressed(uint32_t address) {
  const std::optional<uint16_t> key = qorio::ConfigFunctionKey(address);
  if (!key) return nullptr;
  const int16_t index = index_[*key];
  // A key whose index is negative has no function present.
  return index < 0 ? nullptr : &functions_[static_cast<std::size_t>(index)];
}

bool IsDataLane(const qorio::PortRecord& record) {
  // The unsigned difference wraps for ports below the data port, so the comparison with
  // kConfigDataPort is made first.
  const uint32_t lane = record.port - qorio::kConfigDataPort;
  // A data access must stay within the four data lanes: width 2 at lane 2 ends at 4 and is
  // accepted, while width 4 at lane 1 would end at 5 and is refused.
  return record.port >= qorio::kConfigDataPort && lane < 4 &&
         (record.width == 1 || record.width == 2 || record.width == 4) && lane + record.width <= 4;
}

DeviceIoReply LinuxPciDriver::GetPort(const std::atomic<uint32_t>& configAddress,
                                      std::span<const uint8_t> input, std::span<uint8_t> output) {
  qorio::PortRecord record;
  if (!qorio::Decode(input, record) || output.size() < 4) return {};
  // When the latch addresses no present function, the reply is four 0xFF bytes, as an empty slot
  // reads.
  std::array<uint8_t, 4> value{0xFF, 0xFF, 0xFF, 0xFF};
  const uint32_t address = configAddress.load();
  if (record.port == qorio::kConfigAddressPort && record.width == 4) {
    // Reading the address port as 4 bytes returns the latch as stored.
    qorio::StoreLe32(value.data(), address);
  } else if (IsDataLane(record)) {
    if (const PresentFunction* function = Addressed(address)) {
      // The latch's register bits, masked with 0xFC, pick the dword, and the port's low two bits
      // pick the byte within it. For example, register 0x10 read through data lane 2 reads at
      // offset 0x12.
      const off_t offset = static_cast<off_t>(address & 0xFC) + static_cast<off_t>(record.port & 3);
      if (pread(function->configFd, value.data(), record.width, offset) !=
          static_cast<ssize_t>(record.width)) {
        return {};
      }
    }
  } else {
    return {};
  }
  std::copy(value.begin(), value.end(), output.begin());
  // The reply is 4 bytes whatever the width; the bytes beyond the width keep 0xFF.
  return {true, 4};
}

DeviceIoReply LinuxPciDriver::SetPort(std::atomic<uint32_t>& configAddress, std::span<const uint8_t> input) {
  qorio::PortRecord record;
  if (!qorio::Decode(input, record)) return {};
  if (record.port == qorio::kConfigAddressPort && record.width == 4) {
    // The latch stores what qorio::LatchedConfigAddress makes of the value, not the raw value.
    configAddress.store(qorio::LatchedConfigAddress(record.value));
    return {true, 0};
  }
  if (!IsDataLane(record)) return {};
  const uint32_t address = configAddress.load();
  PresentFunction* function = Addressed(address);
  // Writes reach only supported controllers, whose config files are the only ones opened for
  // writing.
  if (function == nullptr || !function->supported) return {};
  // Only the bytes the program writes: the drivers' one table of them.
  const uint32_t offset = (address & 0xFC) + (record.port & 3);
  if (!qorio_config_write_honoured(offset, record.width, &ReadConfigOf, function)) return {};
  std::array<uint8_t, 4> value{};
  // The value is laid out little-endian, and only its first `width` bytes are written: 0x11223344
  // at width 2 writes 0x44 then 0x33.
  qorio::StoreLe32(value.data(), record.value);
  return {pwrite(function->configFd, value.data(), record.width, static_cast<off_t>(offset)) ==
              static_cast<ssize_t>(record.width),
          0};
}

DeviceIoReply LinuxPciDriver::Map(std::span<const uint8_t> input, std::span<uint8_t> output) {
  qorio::MemRecord record;
  // A 64-bit kernel answers with 8 bytes, like a pointer; the token fills the low 4 and the rest
  // are zero.
  const uint32_t replySize = KernelIs64Bit() ? 8 : 4;
  if (!qorio::Decode(input, record) || record.length != kPage || record.address % kPage != 0 ||
      output.size() < replySize) {
    return {};
  }
  for (const PresentFunction& function : functions_) {
    if (!function.supported || function.bar0End == 0) continue;
    // The page must lie wholly within BAR0, whose end is inclusive. The sum is widened to 64 bits
    // so that a request near 4 GiB does not wrap.
    if (record.address < function.bar0Start || uint64_t{record.address} + kPage - 1 > function.bar0End)
      continue;
    auto slot = std::find_if(mappings_.begin(), mappings_.end(),
                             [](const WindowMapping& m) { return m.bytes == nullptr; });
    if (slot == mappings_.end()) return {};
    // resource0 exposes BAR0 from its start, so the mmap offset is relative to bar0Start. O_SYNC
    // requests uncached access to the registers.
    const int fd = open((function.path + "/resource0").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
    if (fd < 0) return {};
    void* bytes = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                       static_cast<off_t>(record.address - function.bar0Start));
    // Closing the descriptor does not undo the mapping, which lasts until munmap.
    close(fd);
    if (bytes == MAP_FAILED) return {};
    slot->bytes = static_cast<volatile uint8_t*>(bytes);
    std::fill(output.begin(), output.begin() + replySize, uint8_t{0});
    // The token encodes the slot: slot 2 gives kMappingTokenBase + 0x2000, and an address inside
    // that page resolves back to slot 2.
    qorio::StoreLe32(output.data(),
                     kMappingTokenBase + static_cast<uint32_t>(slot - mappings_.begin()) * kPage);
    return {true, replySize};
  }
  // An address outside every supported controller's BAR0 is refused.
  return {};
}

volatile uint8_t* LinuxPciDriver::Resolve(uint32_t address, uint32_t count) {
  if (address < kMappingTokenBase || count < 1 || count > 4) return nullptr;
  // Example: token base + 0x2010 with count 4 gives slot 2 at offset 0x10. Count 4 at offset 0xFFE
  // would cross the page end and is refused.
  const uint32_t slot = (address - kMappingTokenBase) / kPage;
  const uint32_t offset = (address - kMappingTokenBase) % kPage;
  if (slot >= kMaxMappings || mappings_[slot].bytes == nullptr || offset + count > kPage) return nullptr;
  return mappings_[slot].bytes + offset;
}

DeviceIoReply LinuxPciDriver::Unmap(std::span<const uint8_t> input) {
  qorio::MemRecord record;
  if (!qorio::Decode(input, record) || Resolve(record.address, 1) == nullptr ||
      (record.address - kMappingTokenBase) % kPage != 0) {
    return {};
  }
  // The freed slot can be reused by the next Map, with the same token.
  WindowMapping& mapping = mappings_[(record.address - kMappingTokenBase) / kPage];
  munmap(const_cast<uint8_t*>(mapping.bytes), kPage);
  mapping.bytes = nullptr;
  return {true, 0};
}

// Registers are read with one access of the request's width where aligned.
DeviceIoReply LinuxPciDriver::ReadMemory(std::span<const uint8_t> input, std::span<uint8_t> output) {
  qorio::MemRecord record;
  if (!qorio::Decode(input, record) || output.size() < record.length) return {};
  volatile uint8_t* bytes = Resolve(record.address, record.length);
  if (bytes == nullptr) return {};
  const auto address = reinterpret_cast<uintptr_t>(bytes);
  if (record.length == 4 && address % 4 == 0) {
    // An aligned 4-byte read is one 32-bit volatile load, so the device sees a single access.
    // Other lengths or alignments are read byte by byte.
    qorio::StoreLe32(output.data(), *reinterpret_cast<volatile uint32_t*>(bytes));
  } else {
    for (uint32_t i = 0; i < record.length; ++i) output[i] = bytes[i];
  }
  return {true, record.length};
}

DeviceIoReply LinuxPciDriver::WriteMemory(std::span<const uint8_t> input) {
  qorio::MemRecord record;
  if (!qorio::Decode(input, record)) return {};
  volatile uint8_t* bytes = Resolve(record.address, record.length);
  if (bytes == nullptr) return {};
  const auto address = reinterpret_cast<uintptr_t>(bytes);
  if (record.length == 4 && address % 4 == 0) {
    *reinterpret_cast<volatile uint32_t*>(bytes) = record.value;
  } else {
    // The value's bytes go out little-endian: 0x11223344 with length 2 writes 0x44 and then 0x33.
    for (uint32_t i = 0; i < record.length; ++i) bytes[i] = static_cast<uint8_t>(record.value >> (8 * i));
  }
  return {true, record.length};
}

class LinuxHardwarePlatform final : public HardwarePlatform {
 public:
  explicit LinuxHardwarePlatform(const std::string& sysfsDevices)
      : driver_(MakeLinuxPciDriver(sysfsDevices)),
        services_(*driver_, qorio::kDevicePath),
        lockName_(LinuxInstanceLockName(sysfsDevices)) {}

  DriverServiceControl& Services() override { return services_; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return KernelIs64Bit(); }
  std::string InstanceLockName() const override { return lockName_; }

 private:
  // Declared before services_, which holds a reference to the driver. It is therefore built first
  // and destroyed last.
  std::unique_ptr<InProcessDriver> driver_;
  InProcessServiceRegistry services_;
  std::string lockName_;
};

}  // namespace

std::unique_ptr<InProcessDriver> MakeLinuxPciDriver(const std::string& sysfsDevices) {
  return std::make_unique<LinuxPciDriver>(sysfsDevices);
}

std::string LinuxInstanceLockName(const std::string& sysfsDevices, const std::string& runLockDirectory) {
  // A tree other than the system's is a simulated machine, and its lock file sits next to the
  // tree. "/tmp/m/devices/" has no filename after lexical normalization, so the parent is taken
  // first; both that spelling and "/tmp/m/devices" give "/tmp/m/.tamselwin.lock".
  if (sysfsDevices != kSysfsPciDevices) {
    fs::path tree = fs::path(sysfsDevices).lexically_normal();
    if (!tree.has_filename()) {
      tree = tree.parent_path();
    }
    return (tree.parent_path() / ".tamselwin.lock").string();
  }
  std::error_code code;
  // The run-lock directory is used only if it exists and this process can write to it; otherwise
  // the fallback directory holds the lock file.
  const bool runLockUsable =
      fs::is_directory(runLockDirectory, code) && access(runLockDirectory.c_str(), W_OK) == 0;
  return (fs::path(runLockUsable ? runLockDirectory : kFallbackLockDirectory) / kInstanceLockFileName)
      .string();
}

std::unique_ptr<HardwarePlatform> MakeLinuxHardwarePlatform(const std::string& sysfsDevices) {
  return std::make_unique<LinuxHardwarePlatform>(sysfsDevices);
}

std::unique_ptr<HardwarePlatform> MakeRealHardwarePlatform() {
  return MakeLinuxHardwarePlatform();
}

}  // namespace tamsel
