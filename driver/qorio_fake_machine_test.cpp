// The test driver's fake machine behind the dispatcher, driven by the
// program's own hardware routines exactly as they run against the test
// driver on Windows: the scan finds the controller with its version bytes,
// and the inventory takes the SPI grant, reads the flash chip's ID through
// the window and unmaps it again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hw/device_table.h"
#include "hw/hardware_operations.h"
#include "platform/hardware_platform.h"
#include "platform/in_process_service_registry.h"
#include "platform/qorio_requests.h"
#include "platform/scratch_directory.h"
#include "run/device_inventory.h"

extern "C" {
#include "qorio_dispatch.h"
#include "qorio_fake_machine.h"
}

namespace tamsel {
namespace {

// The dispatcher with the fake machine's back end, as the in-process driver
// of a running service: starting it opens the one handle's session.
class FakeMachineDriver final : public InProcessDriver, public DeviceIoEnd {
 public:
  // The back end's context points at machine_, so the machine is initialised first and the object
  // must stay where it was built.
  explicit FakeMachineDriver(uint32_t mapReplySize) {
    qorio_fake_machine_init(&machine_);
    backend_ = qorio_fake_machine_backend(&machine_, mapReplySize);
  }
  // Closes the session through the back end even when Stop was never called.
  ~FakeMachineDriver() override { qorio_session_close(&backend_, &session_); }

  // Opening a session cannot fail here, so the message is left untouched.
  bool Start(std::string&) override {
    qorio_session_open(&session_);
    return true;
  }
  void Stop() override { qorio_session_close(&backend_, &session_); }
  DeviceIoEnd& Device() override { return *this; }

  // Each request goes straight to qorio_dispatch; the program sees success only for QORIO_DONE,
  // along with the byte count the dispatcher reports.
  DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                std::span<uint8_t> output) override {
    const qorio_reply reply =
        qorio_dispatch(&backend_, &session_, code, input.data(), static_cast<uint32_t>(input.size()),
                       output.data(), static_cast<uint32_t>(output.size()));
    return {reply.outcome == QORIO_DONE, reply.bytes_returned};
  }

  // Counts session slots that still hold a mapping; the tests expect 0 once every window has been
  // unmapped.
  std::size_t OpenWindows() const {
    std::size_t open = 0;
    for (const qorio_window& window : session_.windows.slots) open += window.mapping != nullptr ? 1 : 0;
    return open;
  }
  // Reads the grant register at 0xB06 directly: 0x03 while a request is held, 0 after release.
  uint8_t Grant() const { return machine_.spi_window.bytes[0xB06]; }

 private:
  qorio_fake_machine machine_{};
  qorio_backend backend_{};
  qorio_session session_{};
};

class FakeMachinePlatform final : public HardwarePlatform {
 public:
  // Map replies are 8 bytes on a 64-bit system and 4 on a 32-bit one, the pointer widths of each.
  explicit FakeMachinePlatform(bool system64Bit) : driver(system64Bit ? 8 : 4), system64Bit_(system64Bit) {}
  DriverServiceControl& Services() override { return services_; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return system64Bit_; }
  std::string InstanceLockName() const override { return {}; }

  FakeMachineDriver driver;

 private:
  // Declared after `driver`, so the registry is handed an already constructed driver.
  InProcessServiceRegistry services_{driver, qorio::kDevicePath};
  bool system64Bit_;
};

// On a 32-bit and a 64-bit system: map replies of 4 and 8 bytes.
class FakeMachineThroughTheProgram : public ::testing::TestWithParam<bool> {
 protected:
  // Both driver files exist, so loading finds the one for either width. The platform is bound
  // before loading so the load goes through the fake services.
  void SetUp() override {
    directory_.Write("QorIo.sys", "driver");
    directory_.Write("QorIo64.sys", "driver");
    BindHardwarePlatform(&platform_);
    SetQorIODriverDirectory(directory_.dir());
    ASSERT_TRUE(LoadQorIODriver());
  }
  // Undoes SetUp in reverse, unloading before the platform is unbound.
  void TearDown() override {
    UnloadQorIODriver();
    BindHardwarePlatform(nullptr);
    SetQorIODriverDirectory({});
  }

  ScratchDirectory directory_;
  FakeMachinePlatform platform_{GetParam()};
};

// Only the bus 1 controller counts: the host bridge and the bus 2 controller of the same vendor ID
// are passed over, and the version comes from bytes 0xF0-0xF7.
TEST_P(FakeMachineThroughTheProgram, TheScanFindsTheOneControllerWithItsVersionBytes) {
  DeviceTable table;
  Scan584Dev(table);
  ASSERT_EQ(table.uc584Host, 1);
  const DeviceSlot& slot = table.slots[0];
  EXPECT_EQ(slot.bus, QORIO_FAKE_CONTROLLER_BUS);
  EXPECT_EQ(slot.device, 0);
  EXPECT_EQ(slot.function, 0);
  const std::array<uint8_t, 8> version = QORIO_FAKE_VERSION_BYTES;
  EXPECT_EQ(slot.fwVersionRegs, version);
}

TEST_P(FakeMachineThroughTheProgram, TheInventoryReadsTheFlashChipThroughTheWindowAndUnmapsIt) {
  DeviceTable table;
  Scan584Dev(table);
  ASSERT_EQ(table.uc584Host, 1);
  DeviceSlot& slot = table.slots[0];
  // Takes the grant, exchanges the ID command through the window and releases everything; the two
  // checks after it confirm no window and no grant is left.
  ReadSPIROM(slot);
  EXPECT_STREQ(slot.chipNameText.data(), "MX25L4006E");
  EXPECT_STREQ(slot.capacityText.data(), " 512 kb");
  EXPECT_EQ(slot.flash.desc.manufacturerId, 0xC2);
  EXPECT_EQ(platform_.driver.OpenWindows(), 0u);
  EXPECT_EQ(platform_.driver.Grant(), 0u) << "the grant is released";
}

TEST_P(FakeMachineThroughTheProgram, TheControllersPowerStateAndCommandRegisterAreWritable) {
  // The PM capability at 0x40 plus 4, whose only writable bits are 0x03.
  constexpr uint8_t kPowerState = 0x44;
  ASSERT_TRUE(PciWriteConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, kPowerState, 0x03));
  EXPECT_EQ(PciReadConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, kPowerState), 0x03);
  SpiController controller;
  ASSERT_TRUE(SpiControllerInit(QORIO_FAKE_CONTROLLER_BUS, 0, 0, controller));
  SpiControllerEnsureD0(controller);
  // EnsureD0 wrote the power state back to 0, while the command register still reads its initial
  // 0x06.
  EXPECT_EQ(PciReadConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, kPowerState), 0x00);
  EXPECT_EQ(PciReadConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, 0x04), 0x06);
  // SpiControllerInit mapped the window, so it has to be unmapped before the open-window count can
  // reach 0.
  UnmapMem(controller.window);
  EXPECT_EQ(platform_.driver.OpenWindows(), 0u);
}

// The parameter is the system width, named in the test output.
INSTANTIATE_TEST_SUITE_P(SystemWidths, FakeMachineThroughTheProgram, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& width) {
                           return std::string(width.param ? "System64Bit" : "System32Bit");
                         });

}  // namespace
}  // namespace tamsel
