// The real back end's configuration access against a fake HAL: how the
// latched configuration address, the data lane and the width become the
// bus, slot number, byte offset and length of HalGetBusDataByOffset and
// HalSetBusDataByOffset, and what a short count means.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "qorio_dispatch_fixture.h"

extern "C" {
#include "qorio_hal_config.h"
}

namespace tamsel {
namespace {

using qorio_test::Port;

// One call the fake HAL saw.
struct HalCall {
  // True for a set call, false for a get.
  bool set;
  uint32_t bus;
  uint32_t slot;
  uint32_t offset;
  uint32_t length;
  std::vector<uint8_t> bytes;  // what a set wrote

  bool operator==(const HalCall&) const = default;
};

// Configuration spaces by (bus, slot number); `answered` caps the count the
// HAL reports (a short count), as for a slot with no device.
class FakeHal {
 public:
  // routines_ carries `this` as its context, so a FakeHal must not be copied or moved once its
  // routines are handed out.
  FakeHal() : routines_{this, &Get, &Set} {}
  qorio_hal* routines() { return &routines_; }

  std::map<std::pair<uint32_t, uint32_t>, std::array<uint8_t, 256>> spaces;
  std::vector<HalCall> calls;
  // The default caps nothing; a smaller value makes both routines report a short count.
  uint32_t answered = 0xFFFFFFFFu;

 private:
  static FakeHal& Self(void* context) { return *static_cast<FakeHal*>(context); }
  // The call is recorded before the look-up, so a slot with no space still shows up in `calls` and
  // answers 0 bytes.
  static uint32_t Get(void* context, uint32_t bus, uint32_t slot, uint8_t* buffer, uint32_t offset,
                      uint32_t length) {
    FakeHal& self = Self(context);
    self.calls.push_back({false, bus, slot, offset, length, {}});
    const auto found = self.spaces.find({bus, slot});
    if (found == self.spaces.end()) return 0;
    const uint32_t count = std::min(length, self.answered);
    for (uint32_t i = 0; i < count; ++i) buffer[i] = found->second.at(offset + i);
    return count;
  }
  static uint32_t Set(void* context, uint32_t bus, uint32_t slot, uint8_t* buffer, uint32_t offset,
                      uint32_t length) {
    FakeHal& self = Self(context);
    // Copies the bytes the caller passed, so a test can compare exactly what went to the HAL.
    self.calls.push_back({true, bus, slot, offset, length, {buffer, buffer + length}});
    const auto found = self.spaces.find({bus, slot});
    if (found == self.spaces.end()) return 0;
    const uint32_t count = std::min(length, self.answered);
    for (uint32_t i = 0; i < count; ++i) found->second.at(offset + i) = buffer[i];
    return count;
  }

  qorio_hal routines_;
};

// Each byte equals its offset, so a read's value shows which bytes were fetched: offset 0x09,
// width 2 gives 0x0A09.
std::array<uint8_t, 256> Counting() {
  std::array<uint8_t, 256> space{};
  for (std::size_t i = 0; i < space.size(); ++i) space[i] = static_cast<uint8_t>(i);
  return space;
}

// 0x12 | 5 << 5 = 0xB2, with the bus and the register offset ignored.
TEST(QorioHalConfig, TheSlotNumberHoldsTheDeviceAndTheFunction) {
  EXPECT_EQ(qorio_hal_slot(QORIO_CONFIG_ADDRESS(0, 0, 0, 0)), 0x00u);
  EXPECT_EQ(qorio_hal_slot(QORIO_CONFIG_ADDRESS(0, 0x1F, 0, 0)), 0x1Fu);
  EXPECT_EQ(qorio_hal_slot(QORIO_CONFIG_ADDRESS(0, 0, 7, 0)), 0xE0u);
  EXPECT_EQ(qorio_hal_slot(QORIO_CONFIG_ADDRESS(0xFF, 0x12, 5, 0xFC)), 0xB2u) << "bus and offset stay out";
}

TEST(QorioHalConfig, AReadAsksForTheRegistersByteOffsetAndWidth) {
  struct ReadCase {
    uint32_t address;
    uint32_t lane;
    uint32_t width;
    HalCall call;
    uint32_t value;
  };
  // Each case needs exactly one get: for example, the 0x04 register with lane 2 and width 2 asks
  // for offset 0x06, length 2.
  const ReadCase cases[] = {
      {QORIO_CONFIG_ADDRESS(3, 0, 0, 0x00), 0, 4, {false, 3, 0x00, 0x00, 4, {}}, 0x03020100u},
      {QORIO_CONFIG_ADDRESS(3, 0, 0, 0x44), 0, 1, {false, 3, 0x00, 0x44, 1, {}}, 0x44u},
      {QORIO_CONFIG_ADDRESS(3, 0, 0, 0xF0), 3, 1, {false, 3, 0x00, 0xF3, 1, {}}, 0xF3u},
      {QORIO_CONFIG_ADDRESS(3, 0, 0, 0x04), 2, 2, {false, 3, 0x00, 0x06, 2, {}}, 0x0706u},
      {QORIO_CONFIG_ADDRESS(3, 0, 0, 0x08), 1, 2, {false, 3, 0x00, 0x09, 2, {}}, 0x0A09u},
      {QORIO_CONFIG_ADDRESS(0xAB, 0x1F, 7, 0xFC), 0, 4, {false, 0xAB, 0xFF, 0xFC, 4, {}}, 0xFFFEFDFCu},
  };
  for (const ReadCase& c : cases) {
    FakeHal hal;
    hal.spaces[{c.call.bus, c.call.slot}] = Counting();
    EXPECT_EQ(qorio_hal_config_read(hal.routines(), c.address, c.lane, c.width), c.value)
        << std::hex << c.address;
    EXPECT_EQ(hal.calls, std::vector<HalCall>{c.call}) << std::hex << c.address;
  }
}

// Every count below the width is tried, from 0 up to width - 1, and each must read all ones for
// that width.
TEST(QorioHalConfig, AShortCountReadsAllOnes) {
  for (const uint32_t width : {1u, 2u, 4u}) {
    for (uint32_t answered = 0; answered < width; ++answered) {
      FakeHal hal;
      hal.spaces[{1, 0}] = Counting();
      hal.answered = answered;
      const uint32_t ones = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
      EXPECT_EQ(qorio_hal_config_read(hal.routines(), QORIO_CONFIG_ADDRESS(1, 0, 0, 0x10), 0, width), ones)
          << "width " << width << " answered " << answered;
    }
  }
  // With no spaces at all, Get answers 0 bytes.
  FakeHal empty;
  EXPECT_EQ(qorio_hal_config_read(empty.routines(), QORIO_CONFIG_ADDRESS(9, 0, 0, 0), 0, 4), 0xFFFFFFFFu)
      << "a slot with no device";
}

// Only the low `width` bytes reach the HAL: 0x12345603 at width 1 sends 0x03, and 0xBEEF at lane 2
// goes to offset 0x46 as EF BE.
TEST(QorioHalConfig, AWriteHandsTheHalTheValuesLowBytesAndIsWholeOnlyWhenAllWent) {
  FakeHal hal;
  hal.spaces[{1, 0x2A}] = Counting();
  const uint32_t address = QORIO_CONFIG_ADDRESS(1, 0x0A, 1, 0x44);
  EXPECT_TRUE(qorio_hal_config_write(hal.routines(), address, 0, 1, 0x12345603u));
  EXPECT_TRUE(qorio_hal_config_write(hal.routines(), address, 2, 2, 0xBEEFu));
  EXPECT_EQ(hal.calls,
            (std::vector<HalCall>{{true, 1, 0x2A, 0x44, 1, {0x03}}, {true, 1, 0x2A, 0x46, 2, {0xEF, 0xBE}}}));
  // One byte of two written counts as a failed write.
  hal.answered = 1;
  EXPECT_FALSE(qorio_hal_config_write(hal.routines(), address, 2, 2, 0xBEEFu)) << "a short count";
  FakeHal empty;
  EXPECT_FALSE(qorio_hal_config_write(empty.routines(), address, 0, 1, 0));
}

// The dispatcher over the real back end's configuration access: a port
// request reaches the HAL as one call for the latched function's register.
TEST(QorioHalConfig, PortRequestsReachTheHalAsOneCallEach) {
  // Bus 1 slot 0 gets the IDs and the power-management capability that the port requests below
  // read and write.
  FakeHal hal;
  hal.spaces[{1, 0}] = Counting();
  hal.spaces[{1, 0}][0x00] = 0x9C;  // 1E9C:5844, a type 0 header, power management at 0x40
  hal.spaces[{1, 0}][0x01] = 0x1E;
  hal.spaces[{1, 0}][0x02] = 0x44;
  hal.spaces[{1, 0}][0x03] = 0x58;
  hal.spaces[{1, 0}][0x0E] = 0x00;
  hal.spaces[{1, 0}][0x34] = 0x40;
  hal.spaces[{1, 0}][0x40] = 0x01;
  hal.spaces[{1, 0}][0x41] = 0x00;
  // Only the configuration routines are set; this test maps no windows.
  qorio_backend backend{
      hal.routines(), 4, &qorio_hal_config_read, &qorio_hal_config_write, nullptr, nullptr, nullptr, nullptr};
  qorio_session session{};
  qorio_session_open(&session);
  auto send = [&](const std::vector<uint8_t>& input, uint32_t outputSize) {
    std::array<uint8_t, 4> output{};
    const qorio_reply reply = qorio_dispatch(
        &backend, &session, outputSize != 0 ? QORIO_IOCTL_GETPORT : QORIO_IOCTL_SETPORT, input.data(),
        static_cast<uint32_t>(input.size()), outputSize != 0 ? output.data() : nullptr, outputSize);
    EXPECT_EQ(reply.outcome, QORIO_DONE);
    return qorio::LoadLe32(output.data());
  };
  // Writing port 0xCF8 only latches the address in the session, so the HAL sees nothing yet.
  send(Port(0xCF8, 4, QORIO_CONFIG_ADDRESS(1, 0, 0, 0x47)), 0);
  EXPECT_TRUE(hal.calls.empty()) << "the address alone reaches nothing";
  // A 2-byte read of 0xCFE is lane 2 of the latched dword 0x44, so it reaches offset 0x46, and the
  // counting space answers 0x4746.
  EXPECT_EQ(send(Port(0xCFE, 2), 4), 0x4746u);
  EXPECT_EQ(hal.calls, (std::vector<HalCall>{{false, 1, 0, 0x46, 2, {}}}));
  hal.calls.clear();
  // Port 0xCFC is lane 0 of the same latched dword, so offset 0x44 receives one byte.
  send(Port(0xCFC, 1, 0x00), 0);  // the power state, PM + 4
  ASSERT_FALSE(hal.calls.empty());
  EXPECT_EQ(hal.calls.back(), (HalCall{true, 1, 0, 0x44, 1, {0x00}}));
  // Closes the session the test opened.
  qorio_session_close(&backend, &session);
}

}  // namespace
}  // namespace tamsel
