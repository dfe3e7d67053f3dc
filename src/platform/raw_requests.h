#pragma once
// Test support: driver requests sent straight to a device end (the
// simulated machine, the Linux driver), record by record, as the client
// would encode them.

#include <array>
#include <cstdint>
#include <span>

#include "platform/device_io_end.h"
#include "platform/qorio_requests.h"

namespace tamsel {

class RawRequests {
 public:
  explicit RawRequests(DeviceIoEnd& device) : device_(device) {}

  DeviceIoReply Port(uint32_t code, uint32_t port, uint32_t width, uint32_t value, uint32_t& out) {
    const auto input = qorio::Encode(qorio::PortRecord{port, width, value});
    std::array<uint8_t, 4> output{};
    const DeviceIoReply reply = device_.DeviceIoControl(
        code, input, code == qorio::kIoctlGetPort ? std::span(output) : std::span<uint8_t>());
    out = qorio::LoadLe32(output.data());
    return reply;
  }
  // The address write, then the data read; false when the read failed.
  bool ConfigRead(uint32_t address, uint32_t port, uint32_t width, uint32_t& value) {
    uint32_t out = 0;
    Port(qorio::kIoctlSetPort, 0xCF8, 4, address, out);
    return Port(qorio::kIoctlGetPort, port, width, 0, value).succeeded;
  }
  DeviceIoReply Mem(uint32_t code, uint32_t address, uint32_t length, uint32_t value,
                    std::span<uint8_t> output) {
    const auto input = qorio::Encode(qorio::MemRecord{address, length, value});
    return device_.DeviceIoControl(code, input, output);
  }
  // The mapped window's token, or 0.
  uint32_t Map(uint32_t physical) {
    std::array<uint8_t, 8> output{};
    const DeviceIoReply reply = Mem(qorio::kIoctlMap, physical, 0x1000, 0, output);
    return reply.succeeded ? qorio::LoadLe32(output.data()) : 0;
  }
  uint8_t ReadRegister(uint32_t address) {
    std::array<uint8_t, 4> data{};
    Mem(qorio::kIoctlReadMem, address, 1, 0, data);
    return data[0];
  }
  void WriteRegister(uint32_t address, uint8_t value) { Mem(qorio::kIoctlWriteMem, address, 1, value, {}); }

 private:
  DeviceIoEnd& device_;
};

}  // namespace tamsel
