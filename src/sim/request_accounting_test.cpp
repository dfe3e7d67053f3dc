// What one whole-chip update costs on the wire: the driver requests, the
// register accesses and the modeled time the simulator charges to the
// default machine's first board (a W25X40CL) while the update engine writes
// the carried image, against the register protocol's own arithmetic worked
// out here from the machine's latency model and the chip's busy times, for
// the plain protocol and the fast one (/FAST). Any request more or less than
// the protocol makes (a re-read, a redundant poll, a value cached where the
// protocol reads) shows as a difference. A status read added while the chip
// is still busy is the one exception: a busy wait lasts as long as the
// chip's busy time, so such a read only takes the place of one of the wait's
// own polls, on the hardware as here.
// (Today, plain: 10,947,728 requests, 995,248 register accesses of 11
// requests each, 10.68 s; fast: 3,273,440 requests, 2,608,870 register
// accesses, 2.46 s.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "flash/spi_flash_detect.h"
#include "flash/spi_flash_update.h"
#include "flash/spi_grant.h"
#include "hw/hardware_operations.h"
#include "hw/spi_controller.h"
#include "hw/spi_flash_record.h"
#include "imagegen/image_builder.h"
#include "sim/machine.h"
#include "sim/pci_function.h"
#include "sim/spi_nor_chip.h"
#include "sim/test_machine.h"

namespace tamsel::sim {
namespace {

constexpr uint8_t kCapabilityPointer = 0x34;
constexpr uint8_t kPowerManagementId = 0x01;
constexpr uint32_t kAddressCommandBytes = 4;  // opcode and a 24-bit address
constexpr uint32_t kMaxTransferBytes = 4;
constexpr uint64_t kHalfMiB = uint64_t{512} * 1024;  // the chip erase time is given per 512 KiB

// The configuration reads one power-state check makes on a function in D0:
// the capabilities pointer, then each entry's ID and, before the
// power-management entry, its next pointer; at that entry its control/status
// byte, which shows D0, so nothing is written.
uint64_t PowerCheckConfigReads(const PciFunction& function) {
  uint64_t reads = 1;
  uint8_t entry = function.ReadConfig(kCapabilityPointer);
  while (entry != 0) {
    ++reads;  // the entry's ID
    const uint8_t id = function.ReadConfig(entry);
    if (id == 0) break;
    // At the power-management entry its control/status byte; else the next pointer.
    if (id == kPowerManagementId) return reads + 1;
    ++reads;
    entry = function.ReadConfig(static_cast<uint8_t>(entry + 1));
  }
  return reads;
}

// The update walked request by request as the register protocol spells it,
// with the modeled time each request takes. Under the plain protocol every
// register access is a power-state check (its configuration reads, each an
// address write and a data read on the ports) followed by the access itself.
// Under the fast protocol a power-state check is one configuration read (the
// control/status byte found when the window opened), made when a command
// selects the chip and after it releases it; and a transfer's ready wait is
// left out when the previous transfer's completion wait saw the controller
// idle and nothing but that transfer's data read reached the window since.
// Two things depend on time and are worked out on it:
// - a transfer's ready wait reads the control register until the transfer's
//   bytes have been on the wire (spi_byte_ns each) since its start;
// - a busy wait reads the chip's status until its busy time (the datasheet
//   figure of the command) has passed since the command ended, which is when
//   its chip select was released; the chip samples the status when the
//   read transfer of the status command starts.
// No wait comes near its limit: a page program is 0.8 ms of 1000 ms, the
// status write 5 ms of 1000 ms, the chip erase 1 s of 20 s.
class ProtocolWalk {
 public:
  ProtocolWalk(const LatencyModel& latency, uint64_t checkReads, bool fast)
      : latency_(latency), checkReads_(checkReads), fast_(fast) {}

  uint64_t requests() const { return requests_; }
  uint64_t accesses() const { return accesses_; }
  uint64_t elapsedNs() const { return nowNs_; }

  // A command of `bytes` written bytes (opcode, address, data), chip selected around it.
  void Command(uint32_t bytes) {
    Select();
    Write(bytes);
    Deselect();
  }
  // Write enable, then the wait for the latch: the chip sets it as the
  // enable ends, so the first status read sees it.
  void WriteEnable() {
    Command(1);
    ReadStatus();
  }
  // Status reads until the chip's busy time since the last command is over.
  void WaitIdle(uint64_t busyNs) {
    const uint64_t idleAtNs = releasedAtNs_ + busyNs;
    while (ReadStatus() < idleAtNs) {
    }
  }
  // One read command with its address, then the bytes in transfers of up to 4.
  void ReadFlash(uint32_t length) {
    Select();
    Write(kAddressCommandBytes);
    for (uint32_t left = length; left > 0; left -= std::min(left, kMaxTransferBytes)) {
      Read(std::min(left, kMaxTransferBytes));
    }
    Deselect();
  }
  // One program command per page, each enabled first and waited for after.
  void Program(uint32_t length, uint32_t pageSize, uint64_t pageBusyNs) {
    for (uint32_t done = 0; done < length;) {
      const uint32_t chunk = std::min(length - done, pageSize - done % pageSize);
      WriteEnable();
      Select();
      Write(kAddressCommandBytes);
      for (uint32_t left = chunk; left > 0; left -= std::min(left, kMaxTransferBytes)) {
        Write(std::min(left, kMaxTransferBytes));
      }
      Deselect();
      WaitIdle(pageBusyNs);
      done += chunk;
    }
  }

 private:
  // One configuration read of `reads` bytes' worth: an address write and a data read each.
  void ConfigReads(uint64_t reads) {
    requests_ += 2 * reads;
    nowNs_ += 2 * reads * latency_.portAccessNs;
  }
  void Access(uint32_t accessNs) {
    if (!fast_) ConfigReads(checkReads_);
    ++requests_;
    ++accesses_;
    nowNs_ += accessNs;
  }
  void ReadRegister() { Access(latency_.memoryReadNs); }
  void WriteRegister() { Access(latency_.memoryWriteNs); }
  // The fast protocol's check at a command's ends: the control/status byte.
  void FastCheck() {
    if (fast_) ConfigReads(1);
  }

  void Select() {
    FastCheck();
    ReadRegister();
    WriteRegister();
    idleSeen_ = false;
  }
  void Deselect() {
    ReadRegister();
    WriteRegister();
    releasedAtNs_ = nowNs_;
    FastCheck();
    idleSeen_ = false;
  }
  void Start(uint32_t bytes) {
    WriteRegister();
    startedAtNs_ = nowNs_;
    wireNs_ = uint64_t{latency_.spiByteNs} * bytes;
  }
  void WaitReady() {
    do {
      ReadRegister();
    } while (nowNs_ - startedAtNs_ <= wireNs_);
  }
  void ReadyForTransfer() {
    if (!fast_ || !idleSeen_) WaitReady();
  }
  void Write(uint32_t bytes) {
    ReadyForTransfer();
    WriteRegister();  // the data register
    Start(bytes);
    WaitReady();
    idleSeen_ = true;
  }
  // Returns when the transfer started, which is when the chip answered.
  uint64_t Read(uint32_t bytes) {
    ReadyForTransfer();
    Start(bytes);
    const uint64_t startedAtNs = nowNs_;
    WaitReady();
    idleSeen_ = true;
    ReadRegister();  // the data register, the transfer's own
    return startedAtNs;
  }
  // Returns when the chip sampled its status.
  uint64_t ReadStatus() {
    Select();
    Write(1);
    const uint64_t sampledAtNs = Read(1);
    Deselect();
    return sampledAtNs;
  }

  LatencyModel latency_;
  uint64_t checkReads_;
  bool fast_;
  bool idleSeen_ = false;
  uint64_t requests_ = 0;
  uint64_t accesses_ = 0;
  uint64_t nowNs_ = 0;
  uint64_t startedAtNs_ = 0;
  uint64_t wireNs_ = 0;
  uint64_t releasedAtNs_ = 0;
};

// One successful attempt of the engine on a chip of the table: unlock the
// status register, erase the chip, blank-check, program, read back.
void WalkUpdate(ProtocolWalk& walk, uint32_t chipBytes, uint32_t length, uint32_t pageSize) {
  walk.WriteEnable();
  walk.Command(2);  // status write of one byte: 0
  walk.WaitIdle(kStatusWriteNs);
  walk.WriteEnable();
  walk.Command(1);  // chip erase
  walk.WaitIdle(kChipEraseNsPer512KiB * chipBytes / kHalfMiB);
  walk.ReadFlash(length);
  walk.Program(length, pageSize, kPageProgramNs);
  walk.ReadFlash(length);
}

class RequestAccounting : public ::testing::TestWithParam<bool> {};

TEST_P(RequestAccounting, W25X40CLUpdateMakesExactlyTheProtocolsRequests) {
  const bool fast = GetParam();
  TestMachine machine;  // the default machine: its first board carries a W25X40CL
  ASSERT_TRUE(machine.loaded()) << machine.error();
  if (fast) UseFastProtocol();
  Machine& simulated = machine.machine();
  ASSERT_EQ(simulated.ControllerFunction(0).PowerState(), 0);
  SpiController controller;
  ASSERT_TRUE(SpiControllerInit(3, 0, 0, controller));
  ASSERT_TRUE(QOR7740SpiGetControlGrant(controller));
  SpiFlash flash;
  flash.controller = &controller;
  ASSERT_TRUE(SpiFlashDetectSpiFlashRom(flash));
  ASSERT_EQ(std::string(flash.desc.name.data()), "W25X40CL");
  const std::vector<uint8_t> image = BuildImage();  // the carried image
  const auto length = static_cast<uint32_t>(image.size());

  const ControllerAccounting before = simulated.Accounting(0);
  const bool updated = QOR7740UpdateSpiFlashRom(flash, image.data(), length);
  const ControllerAccounting after = simulated.Accounting(0);
  QOR7740SpiReleaseControlGrant(controller);
  UnmapMem(controller.window);
  ASSERT_TRUE(updated);
  ASSERT_TRUE(std::equal(image.begin(), image.end(), machine.flash(0).begin()));

  ProtocolWalk walk(simulated.Description().latency, PowerCheckConfigReads(simulated.ControllerFunction(0)),
                    fast);
  WalkUpdate(walk, static_cast<uint32_t>(machine.flash(0).size()), length, flash.desc.pageSize);
  EXPECT_EQ(after.requests - before.requests, walk.requests());
  EXPECT_EQ(after.registers.reads + after.registers.writes - before.registers.reads - before.registers.writes,
            walk.accesses());
  EXPECT_EQ(after.busyNs - before.busyNs, walk.elapsedNs());
  EXPECT_EQ(controller.failedCommands, 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, RequestAccounting, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "Fast" : "Plain"; });

}  // namespace
}  // namespace tamsel::sim
