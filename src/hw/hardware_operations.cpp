/*
 * Implements the process-wide hardware operations as encoded request records sent through a
 * DeviceIoEnd: port reads and writes, configuration accesses made of an address write followed by
 * a byte-lane data access, memory window mapping, and memory reads and writes of up to four bytes.
 * The state is one DriverConnection plus a per-thread session pointer. A thread with a session
 * sends its requests there without locking. Other threads' configuration accesses take a turn on
 * the connection's TurnTakingLock, which LeaveConfigAccessTurn gives up. Operations that find no
 * device answer without sending a request.
 */
#include "hw/hardware_operations.h"

#include <array>
#include <cstring>

#include "hw/controller_time.h"
#include "hw/driver_connection.h"
#include "platform/qorio_requests.h"

namespace tamsel {

namespace {

uint16_t ConfigDataPort(uint8_t offset) {
  // The offset's low two bits pick the byte lane within the addressed dword. For example, offset
  // 0xF1 gives the data port plus 1, which the tests show as 0xCFD.
  return static_cast<uint16_t>(qorio::kConfigDataPort + (offset & 3));
}

DriverConnection g_connection;
// This is the per-thread session device, set through ThreadSessionDevice. When set, it takes
// precedence over the connection's device.
thread_local DeviceIoEnd* t_session = nullptr;

// The device the calling thread's requests go to: its own session's, else
// the connection's; nullptr while the driver is not loaded.
DeviceIoEnd* Device() {
  DeviceIoEnd* own = t_session;
  return own != nullptr ? own : g_connection.device;
}

DeviceIoReply Request(DeviceIoEnd& device, uint32_t code, std::span<const uint8_t> input,
                      std::span<uint8_t> output) {
  return device.DeviceIoControl(code, input, output);
}

uint8_t ReadPortByte(DeviceIoEnd& device, uint16_t port) {
  // The reply's success is not checked here, so the result is whatever the driver left in byte 0,
  // or zero if it wrote nothing.
  const auto input = qorio::Encode(qorio::PortRecord{port, 1, 0});
  std::array<uint8_t, 4> output{};
  Request(device, qorio::kIoctlGetPort, input, output);
  return output[0];
}

// Reports success whenever the device is open, whatever the request returns.
bool WritePortByte(DeviceIoEnd& device, uint16_t port, uint8_t value) {
  const auto input = qorio::Encode(qorio::PortRecord{port, 1, value});
  Request(device, qorio::kIoctlSetPort, input, {});
  return true;
}

bool WriteConfigAddress(DeviceIoEnd& device, uint32_t address) {
  // The address is written as a 4-byte value to the configuration address port, and its success is
  // returned.
  const auto input = qorio::Encode(qorio::PortRecord{qorio::kConfigAddressPort, 4, address});
  return Request(device, qorio::kIoctlSetPort, input, {}).succeeded;
}

uint8_t ReadConfigByte(DeviceIoEnd& device, uint32_t address, uint8_t offset) {
  WriteConfigAddress(device, address);  // a failure is not noticed
  return ReadPortByte(device, ConfigDataPort(offset));
}

bool WriteConfigByte(DeviceIoEnd& device, uint32_t address, uint8_t offset, uint8_t value) {
  // The data write is sent only after a successful address write, so a failed address write costs
  // exactly one request.
  if (!WriteConfigAddress(device, address)) return false;
  return WritePortByte(device, ConfigDataPort(offset), value);
}

// Enters the connection's configuration turn, measured on the function's time.
void EnterConfigTurn(uint8_t bus, uint8_t device, uint8_t function) {
  // The lock measures time in nanoseconds through this callback. The controller's own millisecond
  // ticks are scaled by 1'000'000, so turns follow that controller's time.
  g_connection.configAccess.lock([bus, device, function] {
    return static_cast<int64_t>(GetTickCountMs(bus, device, function)) * 1'000'000;
  });
}

}  // namespace

DriverConnection& TheDriverConnection() {
  return g_connection;
}

DeviceIoEnd*& ThreadSessionDevice() {
  return t_session;
}

void UseFastProtocol() {
  g_connection.fastProtocol = true;
}

bool FastProtocolInUse() {
  return g_connection.fastProtocol;
}

void BindHardwarePlatform(HardwarePlatform* platform) {
  // Only the pointer is cleared; no close request goes to the previous platform.
  g_connection.device = nullptr;
  g_connection.platform = platform;
}

HardwarePlatform* BoundHardwarePlatform() {
  return g_connection.platform;
}

void SetQorIODriverDirectory(std::string directory) {
  g_connection.driverDirectory = std::move(directory);
}

bool IsQorIODriverLoaded() {
  return g_connection.device != nullptr;
}

uint8_t PciReadConfigByte(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset) {
  const uint32_t address = qorio::ConfigAddress(bus, device, function, offset);
  // A thread's own session carries both requests of the pair and takes no turn. The shared
  // connection enters the turn before the address write, so the address write and the data access
  // stay together.
  if (DeviceIoEnd* own = t_session) return ReadConfigByte(*own, address, offset);
  if (g_connection.device == nullptr) return 0;
  EnterConfigTurn(bus, device, function);
  return ReadConfigByte(*g_connection.device, address, offset);
}

bool PciWriteConfigByte(uint8_t bus, uint8_t device, uint8_t function, uint8_t offset, uint8_t value) {
  const uint32_t address = qorio::ConfigAddress(bus, device, function, offset);
  if (DeviceIoEnd* own = t_session) return WriteConfigByte(*own, address, offset, value);
  if (g_connection.device == nullptr) return false;
  EnterConfigTurn(bus, device, function);
  return WriteConfigByte(*g_connection.device, address, offset, value);
}

void LeaveConfigAccessTurn() {
  g_connection.configAccess.LeaveTurn();
}

uint32_t MapMem(uint32_t physical) {
  DeviceIoEnd* device = Device();
  if (device == nullptr) return 0;
  const auto input = qorio::Encode(qorio::MemRecord{physical, qorio::kWindowLength, 0});
  std::array<uint8_t, 8> output{};
  // The driver replies with a pointer-sized mapped address, 8 bytes on a 64-bit system and 4
  // otherwise. Only the low 32 bits are returned.
  const uint32_t outputSize = g_connection.system64Bit ? 8 : 4;
  const DeviceIoReply reply = Request(*device, qorio::kIoctlMap, input, std::span(output).first(outputSize));
  // A reply of any other size counts as failure. For example, a 4-byte reply on a 64-bit system
  // gives 0.
  if (!reply.succeeded || reply.bytesReturned != outputSize) return 0;
  return qorio::LoadLe32(output.data());
}

void UnmapMem(uint32_t mapped) {
  DeviceIoEnd* device = Device();
  if (device == nullptr) return;
  const auto input = qorio::Encode(qorio::MemRecord{mapped, qorio::kWindowLength, 0});
  Request(*device, qorio::kIoctlUnmap, input, {});
}

int32_t ReadMem(uint32_t address, uint32_t count, uint8_t* destination) {
  std::array<uint8_t, 4> output{};
  // size caps the final copy at 4 bytes. If count is outside 1..4, no request is sent: count 0
  // copies nothing, and a count above 4 copies four zero bytes.
  const uint32_t size = count < 4 ? count : 4;
  int32_t result = -2;
  DeviceIoEnd* device = Device();
  if (device != nullptr && count >= 1 && count <= 4) {
    const auto input = qorio::Encode(qorio::MemRecord{address, count, 0});
    const DeviceIoReply reply = Request(*device, qorio::kIoctlReadMem, input, std::span(output).first(size));
    if (reply.succeeded && reply.bytesReturned == count) {
      result = 0;
    } else {
      // A failed or short reply zeroes the buffer, so the caller gets zeros rather than partial
      // data.
      output.fill(0);
    }
  }
  std::memcpy(destination, output.data(), size);
  return result;
}

int32_t WriteMem(uint32_t address, uint32_t count, const uint8_t* source) {
  DeviceIoEnd* device = Device();
  if (device == nullptr || count < 1 || count > 4) return -2;
  std::array<uint8_t, 4> value{};
  // Bytes are packed first byte lowest. For example, source 9F 01 02 03 with count 4 sends
  // 0x0302019F; unused bytes stay zero.
  std::memcpy(value.data(), source, count);
  const auto input = qorio::Encode(qorio::MemRecord{address, count, qorio::LoadLe32(value.data())});
  const DeviceIoReply reply = Request(*device, qorio::kIoctlWriteMem, input, {});
  // The driver must report exactly count bytes written; any other number gives -2.
  return reply.succeeded && reply.bytesReturned == count ? 0 : -2;
}

uint32_t GetTickCountMs() {
  HardwarePlatform* platform = g_connection.platform;
  // Without a bound platform, the process's steady clock is used.
  return platform != nullptr ? platform->Ticks().NowMs() : SteadyTickClock().NowMs();
}

}  // namespace tamsel

extern "C" int32_t SET_DEBUG_LEVEL(int32_t level) {
  using namespace tamsel;
  // Only the connection's device is checked; a thread's own session is not used for this request.
  if (g_connection.device == nullptr) return -2;
  std::array<uint8_t, 4> input{};
  // The level goes as a 4-byte little-endian value, and success requires all 4 bytes to be
  // acknowledged.
  qorio::StoreLe32(input.data(), static_cast<uint32_t>(level));
  const DeviceIoReply reply = Request(*g_connection.device, qorio::kIoctlSetDebugLevel, input, {});
  return reply.succeeded && reply.bytesReturned == 4 ? 0 : -2;
}
