// What the driver honours of PCI configuration space and memory, through the
// dispatcher: the configuration writes of the one table on a supported
// controller with a type 0 header, the one page a map may reach, and
// windows that stop answering once their controller changed.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/honoured_config_writes.h"
#include "platform/supported_controller_ids.h"
#include "qorio_dispatch_fixture.h"

namespace tamsel {
namespace {

using namespace qorio_test;

// The one table both driver ends honour: the command register's low byte
// and the power-management control/status register's low byte, one byte
// wide each, and nothing else.
TEST(QorioConfigWrites, TheTableHoldsTheCommandRegisterAndThePowerStateOnly) {
  EXPECT_EQ(HonouredConfigWrites(0x40), (std::set<ConfigWrite>{{0x04, 1}, {0x44, 1}}));
  EXPECT_EQ(HonouredConfigWrites(0xC8), (std::set<ConfigWrite>{{0x04, 1}, {0xCC, 1}}));
  EXPECT_EQ(HonouredConfigWrites(0), (std::set<ConfigWrite>{{0x04, 1}})) << "no power-management entry";
}

// Every offset at every width on the supported controller: a width that
// runs past the dword's last lane is a refused port, a row of the table is
// written exactly as asked, everything else is refused and reaches nothing.
TEST(QorioConfigWrites, EveryOffsetAndWidthOnTheControllerFollowsTheTable) {
  const std::set<ConfigWrite> honoured = HonouredConfigWrites(kPmEntry);
  for (const auto& [offset, width] : EveryConfigWrite()) {
    Driver driver;
    const qorio_outcome expected = (offset & 3) + width > 4               ? QORIO_PORT_REFUSED
                                   : honoured.count({offset, width}) != 0 ? QORIO_DONE
                                                                          : QORIO_REGISTER_REFUSED;
    EXPECT_EQ(driver.WriteConfig(kControllerAddress, offset, width, 0x5A5A5A5A), expected)
        << std::hex << "offset " << offset << " width " << width;
    const std::vector<BackendCall> writes = driver.world.CallsOf(BackendCall::kConfigWrite);
    if (expected != QORIO_DONE) {
      EXPECT_TRUE(writes.empty()) << std::hex << "offset " << offset << " width " << width;
      continue;
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kControllerAddress | (offset & 0xFC));
    EXPECT_EQ(writes[0].lane, offset & 3);
    EXPECT_EQ(writes[0].width, width);
  }
}

struct WriteCase {
  const char* what;
  uint32_t offset;
  uint32_t width;
  qorio_outcome outcome;
};

// The writes that once reached the controller and each would let a caller
// take the machine: MSI (a chosen write to any physical address at the next
// interrupt), bus master, BIST, function-level reset and link disable, the
// vendor bytes, and both edges of the once protected BARs and ROM base.
TEST(QorioConfigWrites, NamedWritesAreHonouredOrRefusedAsTheTableSays) {
  const WriteCase cases[] = {
      {"command register", 0x04, 1, QORIO_DONE},
      {"power state (PM + 4)", kPmEntry + 4u, 1, QORIO_DONE},
      {"command register's high byte", 0x05, 1, QORIO_REGISTER_REFUSED},
      {"command register as a word", 0x04, 2, QORIO_REGISTER_REFUSED},
      {"command and status as a dword", 0x04, 4, QORIO_REGISTER_REFUSED},
      {"status register", 0x06, 1, QORIO_REGISTER_REFUSED},
      {"latency timer", 0x0D, 1, QORIO_REGISTER_REFUSED},
      {"BIST", 0x0F, 1, QORIO_REGISTER_REFUSED},
      {"BAR0's first byte", 0x10, 1, QORIO_REGISTER_REFUSED},
      {"BAR5's last byte", 0x27, 1, QORIO_REGISTER_REFUSED},
      {"CardBus CIS pointer", 0x28, 1, QORIO_REGISTER_REFUSED},
      {"subsystem IDs", 0x2C, 4, QORIO_REGISTER_REFUSED},
      {"byte before the ROM base", 0x2F, 1, QORIO_REGISTER_REFUSED},
      {"ROM base", 0x30, 4, QORIO_REGISTER_REFUSED},
      {"ROM base's last byte", 0x33, 1, QORIO_REGISTER_REFUSED},
      {"capability pointer", 0x34, 1, QORIO_REGISTER_REFUSED},
      {"interrupt line", 0x3C, 1, QORIO_REGISTER_REFUSED},
      {"PM control's high byte (PM + 5)", kPmEntry + 5u, 1, QORIO_REGISTER_REFUSED},
      {"PM control as a word", kPmEntry + 4u, 2, QORIO_REGISTER_REFUSED},
      {"MSI control (enable)", kMsiEntry + 2u, 1, QORIO_REGISTER_REFUSED},
      {"MSI message address", kMsiEntry + 4u, 4, QORIO_REGISTER_REFUSED},
      {"MSI message upper address", kMsiEntry + 8u, 4, QORIO_REGISTER_REFUSED},
      {"MSI message data", kMsiEntry + 12u, 2, QORIO_REGISTER_REFUSED},
      {"PCIe device control (function-level reset)", kPcieEntry + 9u, 1, QORIO_REGISTER_REFUSED},
      {"PCIe device control as a word", kPcieEntry + 8u, 2, QORIO_REGISTER_REFUSED},
      {"PCIe link control (link disable)", kPcieEntry + 16u, 1, QORIO_REGISTER_REFUSED},
      {"vendor bytes", 0xC0, 4, QORIO_REGISTER_REFUSED},
      {"version bytes", 0xF0, 1, QORIO_REGISTER_REFUSED},
      {"last byte", 0xFF, 1, QORIO_REGISTER_REFUSED},
  };
  for (const WriteCase& c : cases) {
    Driver driver;
    EXPECT_EQ(driver.WriteConfig(kControllerAddress, c.offset, c.width, 0), c.outcome) << c.what;
    EXPECT_EQ(driver.world.CallsOf(BackendCall::kConfigWrite).size(), c.outcome == QORIO_DONE ? 1u : 0u)
        << c.what;
  }
}

// The power state is found by the bounded walk of the capability list, as
// the program's own power-state check finds it.
TEST(QorioConfigWrites, ThePowerStateIsWhereTheCapabilityWalkFindsIt) {
  struct ListCase {
    const char* what;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> bytes;  // offset, bytes
    uint32_t powerState;                                          // 0: no power-state write is honoured
  };
  const ListCase cases[] = {
      {"power management last in the list",
       {{0x34, {0x60}}, {0x60, {0x05, 0xA0}}, {0xA0, {0x01, 0x00}}},
       0xA4},
      {"no power-management entry", {{0x34, {0x60}}, {0x60, {0x05, 0x00}}}, 0},
      {"no capability list", {{0x34, {0x00}}}, 0},
      {"a list that loops", {{0x34, {0x60}}, {0x60, {0x05, 0x70}}, {0x70, {0x10, 0x60}}}, 0},
  };
  for (const ListCase& c : cases) {
    Driver driver;
    for (const auto& [offset, bytes] : c.bytes) driver.world.SetConfig(kControllerBus, 0, 0, offset, bytes);
    EXPECT_EQ(driver.WriteConfig(kControllerAddress, 0x04, 1, 0x06), QORIO_DONE) << c.what;
    for (uint32_t offset = 0x40; offset < 0x100; ++offset) {
      const qorio_outcome expected = offset == c.powerState ? QORIO_DONE : QORIO_REGISTER_REFUSED;
      EXPECT_EQ(driver.WriteConfig(kControllerAddress, offset, 1, 0), expected)
          << c.what << std::hex << " offset " << offset;
    }
  }
}

// Writes are honoured only on a function with supported IDs and a header of
// type 0 (single- or multi-function): a bridge or CardBus header with those
// IDs is not the controller the table describes.
TEST(QorioConfigWrites, OnlyASupportedFunctionWithAType0HeaderIsWritten) {
  struct FunctionCase {
    const char* what;
    ControllerId id;
    uint8_t headerLayout;
    bool multifunction;
    qorio_outcome outcome;
  };
  std::vector<FunctionCase> cases = {
      {"near miss 1E9C:5833", {0x1E9C, 0x5833}, 0, false, QORIO_FUNCTION_REFUSED},
      {"near miss 1E9D:5844", {0x1E9D, 0x5844}, 0, false, QORIO_FUNCTION_REFUSED},
      {"swapped IDs", {0x5844, 0x1E9C}, 0, false, QORIO_FUNCTION_REFUSED},
      {"vendor all ones", {0xFFFF, 0x5844}, 0, false, QORIO_FUNCTION_REFUSED},
      {"a bridge's header", {0x1E9C, 0x5844}, 1, false, QORIO_FUNCTION_REFUSED},
      {"a CardBus header", {0x1E9C, 0x5844}, 2, false, QORIO_FUNCTION_REFUSED},
      {"a multi-function bridge", {0x1E9C, 0x5844}, 1, true, QORIO_FUNCTION_REFUSED},
      {"a multi-function device", {0x1E9C, 0x5844}, 0, true, QORIO_DONE},
  };
  for (const ControllerId& id : kSupportedControllerIds) {
    cases.push_back({"supported", id, 0, false, QORIO_DONE});
  }
  for (const FunctionCase& c : cases) {
    Driver driver;
    driver.world.Add({.bus = 5,
                      .device = 3,
                      .function = 2,
                      .vendorId = c.id.vendorId,
                      .deviceId = c.id.deviceId,
                      .multifunction = c.multifunction,
                      .headerLayout = c.headerLayout});
    EXPECT_EQ(driver.WriteConfig(QORIO_CONFIG_ADDRESS(5, 3, 2, 0), 0x04, 1, 0x06), c.outcome)
        << c.what << std::hex << " " << c.id.vendorId << ":" << c.id.deviceId;
  }
  Driver driver;
  for (const uint32_t function :
       {kHostBridgeAddress, QORIO_CONFIG_ADDRESS(2, 0, 0, 0), QORIO_CONFIG_ADDRESS(9, 0, 0, 0),
        QORIO_CONFIG_ADDRESS(kControllerBus, 0, 1, 0)}) {
    EXPECT_EQ(driver.WriteConfig(function, 0x04, 1, 0x06), QORIO_FUNCTION_REFUSED) << std::hex << function;
  }
  EXPECT_TRUE(driver.world.CallsOf(BackendCall::kConfigWrite).empty());
}

TEST(QorioConfigWrites, AWriteTheSystemCannotMakeFails) {
  Driver driver;
  driver.world.configWriteFails = true;
  EXPECT_EQ(driver.WriteConfig(kControllerAddress, 0x04, 1, 0x06), QORIO_CONFIG_FAILED);
}

struct MapCase {
  const char* what;
  uint32_t physical;
  qorio_outcome outcome;
};

// Controllers beside the fixture's, each placed to show one rule of the map.
void AddMapWorld(RecordingBackend& world) {
  world.Add({.bus = 6, .function = 0, .vendorId = 0x8086, .deviceId = 0x1111, .multifunction = true});
  world.Add({.bus = 6, .function = 2, .vendorId = 0x1E9C, .deviceId = 0x5845, .bar0 = 0xFE800000u});
  world.Add({.bus = 7, .function = 0, .vendorId = 0x8086, .deviceId = 0x1111});
  world.Add({.bus = 7, .function = 2, .vendorId = 0x1E9C, .deviceId = 0x5845, .bar0 = 0xFE900000u});
  world.Add({.bus = 0xFF, .device = 31, .vendorId = 0x1E9C, .deviceId = 0x5832, .bar0 = 0xFEA00000u});
  world.Add({.bus = 8, .vendorId = 0x1E9C, .deviceId = 0x5846, .bar0 = 0xFED00004u, .bar1 = 0});
  world.Add({.bus = 9, .vendorId = 0x1E9C, .deviceId = 0x5846, .bar0 = 0xFEE00004u, .bar1 = 1});
  world.Add({.bus = 10, .vendorId = 0x1E9C, .deviceId = 0x5834, .bar0 = 0x0000E001u});
  world.Add({.bus = 11, .vendorId = 0x1E9C, .deviceId = 0x5834, .bar0 = 0});
  world.Add({.bus = 12, .vendorId = 0x1E9C, .deviceId = 0x5834, .bar0 = 0xFEF01000u});  // a 4 KiB BAR0
  world.Add({.bus = 13, .vendorId = 0x1E9C, .deviceId = 0x5834, .bar0 = 0xFD000000u, .command = 0x04});
  world.Add({.bus = 14, .vendorId = 0x1E9C, .deviceId = 0x5834, .bar0 = 0xFD100000u, .headerLayout = 1});
}

// Only BAR0 + 0x1000 of a supported controller with a type 0 header whose
// BAR0 is a memory BAR below 4 GiB, aligned to 8 KiB and decoding.
TEST(QorioMaps, OnlyTheSpiWindowPageOfAServedControllerIsMapped) {
  const MapCase cases[] = {
      {"the SPI window", kWindowPhysical, QORIO_DONE},
      {"the register page, BAR0 + 0", kControllerBar0, QORIO_MAP_REFUSED},
      {"BAR0 + 0x2000", kControllerBar0 + 0x2000, QORIO_MAP_REFUSED},
      {"just below BAR0", kControllerBar0 - 0x1000, QORIO_MAP_REFUSED},
      {"not page aligned", kWindowPhysical + 0x800, QORIO_MAP_REFUSED},
      {"the unsupported function's BAR0 + 0x1000", 0xFEC01000u, QORIO_MAP_REFUSED},
      {"multi-function controller at function 2", 0xFE801000u, QORIO_DONE},
      {"controller behind a single-function device 0", 0xFE901000u, QORIO_MAP_REFUSED},
      {"controller on the last bus and device", 0xFEA01000u, QORIO_DONE},
      {"64-bit BAR0 below 4 GiB", 0xFED01000u, QORIO_DONE},
      {"64-bit BAR0 above 4 GiB", 0xFEE01000u, QORIO_MAP_REFUSED},
      {"I/O BAR0", 0x0000F000u, QORIO_MAP_REFUSED},
      {"unassigned BAR0", 0x00001000u, QORIO_MAP_REFUSED},
      {"a BAR0 aligned to 4 KiB only", 0xFEF02000u, QORIO_MAP_REFUSED},
      {"memory decoding off", 0xFD001000u, QORIO_MAP_REFUSED},
      {"a bridge's header", 0xFD101000u, QORIO_MAP_REFUSED},
      {"kernel memory", 0x00100000u, QORIO_MAP_REFUSED},
  };
  for (const MapCase& c : cases) {
    Driver driver;
    AddMapWorld(driver.world);
    const Answer answer = driver.Send(QORIO_IOCTL_MAP, Mem(c.physical, 0x1000), 4);
    EXPECT_EQ(answer.outcome, c.outcome) << c.what;
    const std::vector<BackendCall> maps = driver.world.CallsOf(BackendCall::kMap);
    if (c.outcome != QORIO_DONE) {
      EXPECT_TRUE(maps.empty()) << c.what;
      EXPECT_EQ(answer.output, std::vector<uint8_t>(4, kFill)) << c.what;
      continue;
    }
    ASSERT_EQ(maps.size(), 1u) << c.what;
    EXPECT_EQ(maps[0].address, c.physical) << c.what;
  }
}

// An MSI-X table or pending-bit array in the SPI window page would let the
// window's writes aim the controller's interrupts anywhere.
TEST(QorioMaps, APageHoldingTheMsixTableOrPendingBitsIsRefused) {
  struct MsixCase {
    const char* what;
    uint16_t control;  // table size less one in bits 0-10
    uint32_t table;    // BAR number in bits 0-2, offset above
    uint32_t pba;
    qorio_outcome outcome;
  };
  const MsixCase cases[] = {
      {"table and array in BAR0's first page", 0x0007, 0x0000, 0x0800, QORIO_DONE},
      {"table and array in BAR2", 0x0007, 0x1002, 0x1802, QORIO_DONE},
      {"table in the window page", 0x0007, 0x1000, 0x0800, QORIO_MAP_REFUSED},
      {"array in the window page", 0x0007, 0x0000, 0x1FF8, QORIO_MAP_REFUSED},
      {"table running into the window page", 0x0001, 0x0FF8, 0x0800, QORIO_MAP_REFUSED},
      {"table ending where the window page starts", 0x0000, 0x0FF0, 0x0800, QORIO_DONE},
      {"table beyond the window page", 0x07FF, 0x2000, 0x0800, QORIO_DONE},
      {"largest table from BAR0's start", 0x07FF, 0x0000, 0xA000, QORIO_MAP_REFUSED},
  };
  for (const MsixCase& c : cases) {
    Driver driver;
    // Appended to the capability list after PCI Express.
    driver.world.SetConfig(kControllerBus, 0, 0, kPcieEntry + 1, {0xB0});
    driver.world.SetConfig(
        kControllerBus, 0, 0, 0xB0,
        {0x11, 0x00, static_cast<uint8_t>(c.control), static_cast<uint8_t>(c.control >> 8)});
    driver.world.SetConfig32(kControllerBus, 0, 0, 0xB4, c.table);
    driver.world.SetConfig32(kControllerBus, 0, 0, 0xB8, c.pba);
    EXPECT_EQ(driver.Send(QORIO_IOCTL_MAP, Mem(kWindowPhysical, 0x1000), 4).outcome, c.outcome) << c.what;
  }
  Driver looping;
  looping.world.SetConfig(kControllerBus, 0, 0, kPcieEntry + 1, {kMsiEntry});
  EXPECT_EQ(looping.Send(QORIO_IOCTL_MAP, Mem(kWindowPhysical, 0x1000), 4).outcome, QORIO_MAP_REFUSED)
      << "a capability list that loops shows nothing of where the table is";
}

// A window keeps its controller and BAR0 base; every memory request first
// checks that the controller still decodes memory there.
TEST(QorioMaps, MemoryRequestsAreRefusedOnceTheWindowsControllerChanged) {
  struct ChangeCase {
    const char* what;
    std::function<void(RecordingBackend&)> change;
    qorio_outcome outcome;
  };
  const ChangeCase cases[] = {
      {"nothing changed", [](RecordingBackend&) {}, QORIO_DONE},
      {"BAR0 moved", [](RecordingBackend& w) { w.SetConfig32(kControllerBus, 0, 0, 0x10, 0xFE000000u); },
       QORIO_WINDOW_STALE},
      {"BAR0 made 64-bit above 4 GiB",
       [](RecordingBackend& w) {
         w.SetConfig32(kControllerBus, 0, 0, 0x10, kControllerBar0 | 0x4);
         w.SetConfig32(kControllerBus, 0, 0, 0x14, 1);
       },
       QORIO_WINDOW_STALE},
      {"memory decoding off", [](RecordingBackend& w) { w.SetConfig(kControllerBus, 0, 0, 0x04, {0x04}); },
       QORIO_WINDOW_STALE},
      {"the controller went", [](RecordingBackend& w) { w.Remove(kControllerBus, 0, 0); },
       QORIO_WINDOW_STALE},
      {"bus master off only", [](RecordingBackend& w) { w.SetConfig(kControllerBus, 0, 0, 0x04, {0x02}); },
       QORIO_DONE},
  };
  for (const ChangeCase& c : cases) {
    Driver driver;
    const uint32_t token = driver.MapWindow();
    c.change(driver.world);
    driver.world.calls.clear();
    EXPECT_EQ(driver.Send(QORIO_IOCTL_READMEM, Mem(token + 0xB00, 4), 4).outcome, c.outcome) << c.what;
    EXPECT_EQ(driver.Send(QORIO_IOCTL_WRITEMEM, Mem(token + 0xB00, 1, 1), 0).outcome, c.outcome) << c.what;
    const std::size_t accesses =
        driver.world.CallsOf(BackendCall::kRead).size() + driver.world.CallsOf(BackendCall::kWrite).size();
    EXPECT_EQ(accesses, c.outcome == QORIO_DONE ? 2u : 0u) << c.what;
    EXPECT_EQ(driver.Send(QORIO_IOCTL_UNMAP, Mem(token, 0x1000), 0).outcome, QORIO_DONE)
        << c.what << ": a window is always unmapped";
  }
}

}  // namespace
}  // namespace tamsel
