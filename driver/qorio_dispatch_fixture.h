#pragma once
// Test support: one open handle's session in front of the dispatcher, over a
// recording back end that holds a host bridge at 00:00.0, a supported
// controller at 01:00.0 (BAR0 at 0xFEB00000, memory decoding on, capability
// list: power management at 0x40, 64-bit MSI at 0x50, PCI Express at 0x70)
// and an unsupported function with a memory BAR at 02:00.0. Inputs and
// outputs are heap buffers of exactly the stated length, so a read or write
// past them fails under ASan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/qorio_requests.h"
#include "qorio_recording_backend.h"

extern "C" {
#include "qorio_dispatch.h"
}

namespace tamsel::qorio_test {

inline constexpr uint32_t kControllerBar0 = 0xFEB00000u;
inline constexpr uint32_t kWindowPhysical = kControllerBar0 + 0x1000;
inline constexpr uint8_t kControllerBus = 1;
inline constexpr uint32_t kControllerAddress = QORIO_CONFIG_ADDRESS(kControllerBus, 0, 0, 0);
inline constexpr uint32_t kHostBridgeAddress = QORIO_CONFIG_ADDRESS(0, 0, 0, 0);
inline constexpr uint8_t kPmEntry = 0x40;
inline constexpr uint8_t kMsiEntry = 0x50;
inline constexpr uint8_t kPcieEntry = 0x70;
inline constexpr uint8_t kFill = 0xA5;  // output bytes a failed request must leave alone

inline std::vector<uint8_t> Mem(uint32_t address, uint32_t length, uint32_t value = 0) {
  const auto bytes = qorio::Encode(qorio::MemRecord{address, length, value});
  return {bytes.begin(), bytes.end()};
}

inline std::vector<uint8_t> Port(uint32_t port, uint32_t width, uint32_t value = 0) {
  const auto bytes = qorio::Encode(qorio::PortRecord{port, width, value});
  return {bytes.begin(), bytes.end()};
}

inline std::vector<uint8_t> Level(uint32_t level) {
  std::vector<uint8_t> bytes(4);
  qorio::StoreLe32(bytes.data(), level);
  return bytes;
}

struct Answer {
  qorio_outcome outcome = QORIO_DONE;
  uint32_t bytes = 0;
  std::vector<uint8_t> output;

  uint32_t Token() const { return qorio::LoadLe32(output.data()); }
  uint32_t Value() const {
    uint32_t value = 0;
    for (std::size_t i = 0; i < output.size() && i < 4; ++i) value |= uint32_t{output[i]} << (8 * i);
    return value;
  }
};

// The controller's capability list, as the fixture's controller carries it.
inline void AddCapabilityList(RecordingBackend& world, uint8_t bus, uint8_t device, uint8_t function) {
  world.SetConfig(bus, device, function, 0x06, {0x10});  // status: capability list present
  world.SetConfig(bus, device, function, 0x34, {kPmEntry});
  world.SetConfig(bus, device, function, kPmEntry, {0x01, kMsiEntry, 0x03, 0x00});
  world.SetConfig(bus, device, function, kMsiEntry, {0x05, kPcieEntry, 0x80, 0x00});
  world.SetConfig(bus, device, function, kPcieEntry, {0x10, 0x00, 0x02, 0x00});
}

class Driver {
 public:
  explicit Driver(uint32_t mapReplySize = 4) : backend_(world.Backend(mapReplySize)) {
    world.Add({.bus = 0, .vendorId = 0x8086, .deviceId = 0x1237});
    world.Add({.bus = kControllerBus, .vendorId = 0x1E9C, .deviceId = 0x5844, .bar0 = kControllerBar0});
    AddCapabilityList(world, kControllerBus, 0, 0);
    world.Add({.bus = 2, .vendorId = 0x8086, .deviceId = 0x2918, .bar0 = 0xFEC00000u});
    qorio_session_open(&session);
  }
  ~Driver() { qorio_session_close(&backend_, &session); }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  Answer Send(uint32_t code, const std::vector<uint8_t>& input, std::size_t outputSize) {
    return SendOn(session, code, input, outputSize);
  }
  Answer SendOn(qorio_session& on, uint32_t code, const std::vector<uint8_t>& input, std::size_t outputSize) {
    // Exactly sized heap copies: ASan sees any access past them.
    std::unique_ptr<uint8_t[]> in(new uint8_t[input.size()]);
    std::copy(input.begin(), input.end(), in.get());
    std::unique_ptr<uint8_t[]> out(new uint8_t[outputSize]);
    std::fill_n(out.get(), outputSize, kFill);
    const qorio_reply reply = qorio_dispatch(
        &backend_, &on, code, input.empty() ? nullptr : in.get(), static_cast<uint32_t>(input.size()),
        outputSize == 0 ? nullptr : out.get(), static_cast<uint32_t>(outputSize));
    return {reply.outcome, reply.bytes_returned, {out.get(), out.get() + outputSize}};
  }

  uint32_t MapWindow(uint32_t physical = kWindowPhysical) {
    const Answer answer = Send(QORIO_IOCTL_MAP, Mem(physical, QORIO_WINDOW_LENGTH), backend_.map_reply_size);
    EXPECT_EQ(answer.outcome, QORIO_DONE);
    return answer.Token();
  }
  void Address(uint32_t configAddress) {
    ASSERT_EQ(Send(QORIO_IOCTL_SETPORT, Port(0xCF8, 4, configAddress), 0).outcome, QORIO_DONE);
  }
  // Writes `width` bytes at byte `offset` of the function `function`
  // (a configuration address of its dword 0) through 0xCF8 and a data lane.
  qorio_outcome WriteConfig(uint32_t function, uint32_t offset, uint32_t width, uint32_t value) {
    Address(function | (offset & 0xFC));
    return Send(QORIO_IOCTL_SETPORT, Port(0xCFC + (offset & 3), width, value), 0).outcome;
  }
  qorio_backend& backend() { return backend_; }

  RecordingBackend world;
  qorio_session session{};

 private:
  qorio_backend backend_;
};

}  // namespace tamsel::qorio_test
