/*
 * Tests the Linux PCI driver against a fake sysfs tree. The fixture adds five functions, starts
 * the driver over the tree and opens one session. Its helpers encode qorio port and memory records
 * and send them as device I/O controls on that session. A configuration access is an address write
 * to 0xCF8 followed by a data access on lane 0xCFC-0xCFF of the same session. A map request
 * returns a window number, and later memory requests address that window plus an offset.
 * Standalone tests check which configuration files are held open for writing, how a missing tree
 * fails the start, and where the instance lock is placed.
 */
#include "platform/linux_pci_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/fake_sysfs_tree.h"
#include "platform/honoured_config_writes.h"
#include "platform/qorio_requests.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// A sysfs device tree of four functions, the driver started over it.
class FakeSysfs : public ::testing::Test {
 protected:
  // The functions are a host function without BAR0, a supported controller at 03:00.0 with BAR0 at
  // 0xFE000000, an unsupported function at 05:00.0, a supported controller in domain 1, and a
  // supported controller at 06:00.0.
  void SetUp() override {
    tree_.Add({"0000:00:00.0", 0x8086, 0x1237, 0});
    tree_.Add({"0000:03:00.0", 0x1E9C, 0x5844, 0xFE000000, true});
    tree_.Add({"0000:05:00.0", 0x8086, 0x2922, 0xFD000000, true});
    tree_.Add({"0001:03:00.0", 0x1E9C, 0x5844, 0xFC000000});  // another domain: not reachable through 0xCF8
    tree_.Add({"0000:06:00.0", 0x1E9C, 0x5846, 0});           // supported, no capability list
    driver_ = MakeLinuxPciDriver(tree_.root().string());
    std::string error;
    // Start has to succeed before a session is opened; AMissingDeviceDirectoryFailsTheStart shows
    // that a session from a failed start refuses requests.
    ASSERT_TRUE(driver_->Start(error)) << error;
    session_ = driver_->OpenSession();
    ASSERT_NE(session_, nullptr);
  }
  // The session is released before the driver that handed it out, so no session outlives its
  // driver.
  void TearDown() override {
    session_.reset();
    driver_.reset();
  }

  // Only a get request receives a 4-byte output buffer; a set request passes an empty span. The
  // output starts zeroed, so a refused get leaves *out at 0.
  DeviceIoReply Port(uint32_t code, uint32_t port, uint32_t width, uint32_t value, uint32_t* out = nullptr) {
    const auto input = qorio::Encode(qorio::PortRecord{port, width, value});
    std::array<uint8_t, 4> output{};
    const DeviceIoReply reply = session_->DeviceIoControl(
        code, input, code == qorio::kIoctlGetPort ? std::span(output) : std::span<uint8_t>());
    if (out != nullptr) *out = qorio::LoadLe32(output.data());
    return reply;
  }
  // Two requests on the fixture's one session: the address latch, then a 1-byte lane read. For
  // example, address 0x80030000 with lane 2 reads byte 2 of 03:00.0's configuration space, the low
  // byte of device ID 0x5844, which is 0x44.
  uint8_t ConfigByte(uint32_t address, uint32_t lane) {
    uint32_t out = 0;
    EXPECT_TRUE(Port(qorio::kIoctlSetPort, 0xCF8, 4, address).succeeded);
    EXPECT_TRUE(Port(qorio::kIoctlGetPort, 0xCFC + lane, 1, 0, &out).succeeded);
    return static_cast<uint8_t>(out);
  }
  // The output span goes through as it is: a map uses it for the window number, a read uses it for
  // the data, and a write or unmap passes none.
  DeviceIoReply Mem(uint32_t code, uint32_t address, uint32_t length, uint32_t value,
                    std::span<uint8_t> output) {
    const auto input = qorio::Encode(qorio::MemRecord{address, length, value});
    return session_->DeviceIoControl(code, input, output);
  }
  // The window number comes back in the first four bytes of the output, little-endian. A refused
  // map answers 0, and the tests read 0 as "refused" because a granted window is asserted
  // non-zero.
  uint32_t Map(uint32_t physical) {
    std::array<uint8_t, 8> output{};
    const DeviceIoReply reply = Mem(qorio::kIoctlMap, physical, 0x1000, 0, output);
    return reply.succeeded ? qorio::LoadLe32(output.data()) : 0;
  }
  // Reads the fake BAR0 backing file directly, without the driver, to see where a memory write
  // landed. Offset 0xB00 in the window mapped at 0xFE001000 is byte 0x1B00 of resource0.
  uint8_t ResourceByte(const std::string& name, std::size_t offset) {
    std::ifstream in(tree_.root() / name / "resource0", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<uint8_t>(in.get());
  }

  // Members are destroyed in reverse order: the session first, then the driver, then the tree
  // whose files both use.
  FakeSysfsTree tree_;
  std::unique_ptr<InProcessDriver> driver_;
  std::unique_ptr<DeviceIoEnd> session_;
};

// The address layout is the standard 0xCF8 layout: bit 31 enables, bits 16-23 give the bus, and
// the low byte gives the dword register. Reading 0x80030010 on lane 3 gives the top byte of BAR0,
// 0xFE. Bus 4 has no function, and an address with bit 31 clear names none, so both read 0xFF.
TEST_F(FakeSysfs, ConfigurationReadsComeFromTheFunctionsFilesAndAbsentOnesReadOnes) {
  EXPECT_EQ(ConfigByte(0x80000000, 0), 0x86);
  EXPECT_EQ(ConfigByte(0x80030000, 1), 0x1E);
  EXPECT_EQ(ConfigByte(0x80030000, 2), 0x44);
  EXPECT_EQ(ConfigByte(0x80030010, 3), 0xFE);
  EXPECT_EQ(ConfigByte(0x80040000, 0), 0xFF);
  EXPECT_EQ(ConfigByte(0x00030000, 0), 0xFF) << "enable bit clear";
}

// Each session latches its own configuration address, as each handle on the
// Windows driver does: another session's address write between this one's
// address write and data read changes nothing here. At most 17 are open.
TEST_F(FakeSysfs, EachSessionHasALatchOfItsOwnAndSeventeenAreOpenAtMost) {
  // Opens sessions until OpenSession answers null, which fills every remaining place.
  std::vector<std::unique_ptr<DeviceIoEnd>> others;
  while (auto other = driver_->OpenSession()) others.push_back(std::move(other));
  ASSERT_EQ(others.size(), qorio::kMaxOpenHandles - 1) << "the fixture's session is the first";
  // Sends only the address write, so both sessions can be latched before either one reads.
  const auto latch = [](DeviceIoEnd& session, uint32_t address) {
    const auto input = qorio::Encode(qorio::PortRecord{0xCF8, 4, address});
    return session.DeviceIoControl(qorio::kIoctlSetPort, input, {}).succeeded;
  };
  const auto lane = [](DeviceIoEnd& session) {
    const auto input = qorio::Encode(qorio::PortRecord{0xCFC, 1, 0});
    std::array<uint8_t, 4> output{};
    session.DeviceIoControl(qorio::kIoctlGetPort, input, output);
    return output[0];
  };
  // Both latches are written before either read; if the sessions shared one latch, the first read
  // would see 0x86 instead of 0x9C.
  ASSERT_TRUE(latch(*session_, 0x80030000));   // 03:00.0: vendor 0x1E9C
  ASSERT_TRUE(latch(*others[0], 0x80000000));  // 00:00.0: vendor 0x8086
  EXPECT_EQ(lane(*session_), 0x9C);
  EXPECT_EQ(lane(*others[0]), 0x86);
  others.pop_back();
  EXPECT_NE(driver_->OpenSession(), nullptr) << "a closed session's place is free again";
}

// 0x80030004 is the command register of 03:00.0, where a written 0x06 reads back. The same write
// to unsupported 05:00.0 is refused and its byte stays 0x00.
TEST_F(FakeSysfs, ConfigurationWritesReachSupportedControllersOnly) {
  Port(qorio::kIoctlSetPort, 0xCF8, 4, 0x80030004);
  EXPECT_TRUE(Port(qorio::kIoctlSetPort, 0xCFC, 1, 0x06).succeeded);
  EXPECT_EQ(ConfigByte(0x80030004, 0), 0x06);
  Port(qorio::kIoctlSetPort, 0xCF8, 4, 0x80050004);
  EXPECT_FALSE(Port(qorio::kIoctlSetPort, 0xCFC, 1, 0x06).succeeded);
  EXPECT_EQ(ConfigByte(0x80050004, 0), 0x00);
}

// 03:00.0 has its power-management entry at 0x78, so the program writes the
// command register (0x04) and the power state (0x7C) there, and nothing else.
TEST_F(FakeSysfs, ConfigurationWritesReachOnlyTheBytesTheProgramWrites) {
  const struct {
    const char* name;
    const char* function;
    uint32_t address;  // of the configuration dword
    uint32_t lane;
    uint32_t width;
    bool allowed;
  } cases[] = {
      {"command register", "0000:03:00.0", 0x80030004, 0, 1, true},
      {"power state", "0000:03:00.0", 0x8003007C, 0, 1, true},
      {"command register's high byte", "0000:03:00.0", 0x80030004, 1, 1, false},
      {"status register", "0000:03:00.0", 0x80030004, 2, 1, false},
      {"command register as a word", "0000:03:00.0", 0x80030004, 0, 2, false},
      {"command and status as a dword", "0000:03:00.0", 0x80030004, 0, 4, false},
      {"power-management control, high byte", "0000:03:00.0", 0x8003007C, 1, 1, false},
      {"vendor ID", "0000:03:00.0", 0x80030000, 0, 1, false},
      {"BAR0", "0000:03:00.0", 0x80030010, 0, 4, false},
      {"capability pointer", "0000:03:00.0", 0x80030034, 0, 1, false},
      {"version registers", "0000:03:00.0", 0x800300F0, 0, 1, false},
      {"command register without capabilities", "0000:06:00.0", 0x80060004, 0, 1, true},
      {"0x7C without a power-management entry", "0000:06:00.0", 0x8006007C, 0, 1, false},
      {"command register of another function", "0000:05:00.0", 0x80050004, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole configuration space is captured before each case, so a refused write must leave
    // every byte as it was.
    const std::vector<uint8_t> before = tree_.Config(c.function);
    Port(qorio::kIoctlSetPort, 0xCF8, 4, c.address);
    // With 0x5A5A5A5A as the value, whichever bytes the width covers become 0x5A.
    EXPECT_EQ(Port(qorio::kIoctlSetPort, 0xCFC + c.lane, c.width, 0x5A5A5A5A).succeeded, c.allowed);
    std::vector<uint8_t> expected = before;
    if (c.allowed) {
      // The written bytes start at the dword offset plus the lane. For the power state this is
      // 0x7C + 0, one byte; for the command register it is 0x04 + 0.
      std::fill_n(expected.begin() + (c.address & 0xFC) + c.lane, c.width, uint8_t{0x5A});
    }
    EXPECT_EQ(tree_.Config(c.function), expected);
  }
}

// Every offset at every width on the supported controller: the rows of the
// drivers' one table are written exactly as asked, everything else is
// refused and leaves the configuration as it was.
TEST_F(FakeSysfs, EveryConfigurationWriteFollowsTheHonouredTable) {
  // The expected rows come from the same table the drivers use, placed at the fake's
  // power-management entry.
  const std::set<ConfigWrite> honoured = HonouredConfigWrites(FakeSysfsTree::kPowerManagementEntry);
  for (const auto& [offset, width] : EveryConfigWrite()) {
    const std::vector<uint8_t> before = tree_.Config("0000:03:00.0");
    // 0xCF8 carries only the dword-aligned offset; the low two bits of the offset select the lane.
    Port(qorio::kIoctlSetPort, 0xCF8, 4, 0x80030000 | (offset & 0xFC));
    // An access running past 0xCFF cannot be issued and must be refused. For example, offset 0x06
    // with width 4 gives lane 2 + 4 = 6, which is greater than 4.
    const bool allowed = (offset & 3) + width <= 4 && honoured.count({offset, width}) != 0;
    EXPECT_EQ(Port(qorio::kIoctlSetPort, 0xCFC + (offset & 3), width, 0x5A5A5A5A).succeeded, allowed)
        << std::hex << "offset " << offset << " width " << width;
    std::vector<uint8_t> expected = before;
    if (allowed) std::fill_n(expected.begin() + offset, width, uint8_t{0x5A});
    EXPECT_EQ(tree_.Config("0000:03:00.0"), expected)
        << std::hex << "offset " << offset << " width " << width;
  }
}

// The capability entry at the power-management offset is rewritten on disk so that the list never
// reaches a power-management entry. With no such entry, a write at 0x7C is refused and the file
// keeps the edited bytes.
TEST_F(FakeSysfs, ALoopingCapabilityListAllowsNoPowerStateWrite) {
  std::vector<uint8_t> config = tree_.Config("0000:03:00.0");
  config[FakeSysfsTree::kPowerManagementEntry] = 0x09;  // not power management, pointing back to MSI
  config[FakeSysfsTree::kPowerManagementEntry + 1] = 0x50;
  std::ofstream(tree_.ConfigPath("0000:03:00.0"), std::ios::binary)
      .write(reinterpret_cast<const char*>(config.data()), static_cast<std::streamsize>(config.size()));
  Port(qorio::kIoctlSetPort, 0xCF8, 4, 0x8003007C);
  EXPECT_FALSE(Port(qorio::kIoctlSetPort, 0xCFC, 1, 0).succeeded);
  EXPECT_EQ(tree_.Config("0000:03:00.0"), config);
}

TEST_F(FakeSysfs, OtherPortsAreRefused) {
  // Each of these is refused both for reading and for writing.
  const uint32_t ports[] = {0x80, 0xCF9, 0xCFB, 0xD00, 0x3F8};
  for (uint32_t port : ports) {
    EXPECT_FALSE(Port(qorio::kIoctlGetPort, port, 1, 0).succeeded) << port;
    EXPECT_FALSE(Port(qorio::kIoctlSetPort, port, 1, 0).succeeded) << port;
  }
  // The address port takes only full 4-byte writes, and a lane access must end at or before 0xCFF:
  // 0xCFE with 4 bytes would run to 0xD01.
  EXPECT_FALSE(Port(qorio::kIoctlSetPort, 0xCF8, 1, 0).succeeded) << "the address port takes 4 bytes";
  EXPECT_FALSE(Port(qorio::kIoctlGetPort, 0xCFE, 4, 0).succeeded) << "a lane access past 0xCFF";
}

// 0xFE001000 is the second page of 03:00.0's BAR0. The refused requests cover an unsupported
// controller, an address outside the fake's BAR0, an offset inside a page, domain 1, and memory
// behind no BAR.
TEST_F(FakeSysfs, MapsOnlyPageWindowsInsideBar0OfASupportedController) {
  const uint32_t window = Map(0xFE001000);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(Map(0xFD001000), 0u) << "not a supported controller";
  EXPECT_EQ(Map(0xFE010000), 0u) << "past BAR0";
  EXPECT_EQ(Map(0xFE001800), 0u) << "not page aligned";
  EXPECT_EQ(Map(0xFC001000), 0u) << "another domain";
  EXPECT_EQ(Map(0x00001000), 0u) << "ordinary memory";

  // The 4-byte write fills resource0 bytes 0x1B00-0x1B03 in little-endian order, and the 1-byte
  // write fills 0x1B04.
  const std::array<uint8_t, 4> word{0x9F, 0x01, 0x02, 0x03};
  EXPECT_EQ(Mem(qorio::kIoctlWriteMem, window + 0xB00, 4, qorio::LoadLe32(word.data()), {}).bytesReturned,
            4u);
  EXPECT_EQ(Mem(qorio::kIoctlWriteMem, window + 0xB04, 1, 0x2C, {}).bytesReturned, 1u);
  EXPECT_EQ(ResourceByte("0000:03:00.0", 0x1B00), 0x9F);
  EXPECT_EQ(ResourceByte("0000:03:00.0", 0x1B03), 0x03);
  EXPECT_EQ(ResourceByte("0000:03:00.0", 0x1B04), 0x2C);
  std::array<uint8_t, 4> data{};
  EXPECT_EQ(Mem(qorio::kIoctlReadMem, window + 0xB00, 4, 0, data).bytesReturned, 4u);
  EXPECT_EQ(data, word);

  // Offset 0xFFE plus 4 bytes crosses the end of the 4 KiB window.
  EXPECT_FALSE(Mem(qorio::kIoctlReadMem, window + 0xFFE, 4, 0, data).succeeded);
  // Memory requests address windows only, so the bare physical address of the same byte is
  // refused.
  EXPECT_FALSE(Mem(qorio::kIoctlReadMem, 0xFE001B00, 4, 0, data).succeeded)
      << "a physical address is no window";
  // Once the window is unmapped, its number no longer names anything.
  EXPECT_TRUE(Mem(qorio::kIoctlUnmap, window, 0x1000, 0, {}).succeeded);
  EXPECT_FALSE(Mem(qorio::kIoctlReadMem, window + 0xB00, 4, 0, data).succeeded);
}

// The access mode (O_RDONLY, O_RDWR) of this process's descriptors open on the file.
std::vector<int> AccessModesOfOpenDescriptors(const fs::path& file) {
  // Gives one entry per descriptor, so a file opened twice shows two modes. A descriptor counts
  // only when its /proc/self/fd link resolves to the file's canonical path.
  std::vector<int> modes;
  const fs::path wanted = fs::canonical(file);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    if (fs::read_symlink(entry.path(), ec) != wanted) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    for (std::string key; info >> key;) {
      if (key == "flags:") {
        std::string octal;
        info >> octal;
        // The flags field in fdinfo is octal; O_ACCMODE keeps only the access-mode bits.
        modes.push_back(static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE);
        break;
      }
    }
  }
  return modes;
}

// Only 03:00.0 may be held read-write. 04:00.0 carries supported IDs but a type 1 header, so it is
// opened read-only like the other functions. After Stop, no descriptor stays open on the
// controller's file.
TEST(LinuxPciDriver, OpensOnlySupportedControllersConfigurationForWriting) {
  FakeSysfsTree tree;
  tree.Add({"0000:00:00.0", 0x8086, 0x1237, 0, false, true, true});
  tree.Add({"0000:00:1f.0", 0x8086, 0x2918, 0, false, true, true});
  tree.Add({"0000:03:00.0", 0x1E9C, 0x5844, 0xFE000000, true});
  // Supported IDs on a bridge's header: not the controller the writes are for.
  tree.Add({"0000:04:00.0", 0x1E9C, 0x5844, 0xFD000000, true, true, false, 1});
  const auto driver = MakeLinuxPciDriver(tree.root().string());
  std::string error;
  ASSERT_TRUE(driver->Start(error)) << "read-only files of other functions: " << error;
  EXPECT_EQ(AccessModesOfOpenDescriptors(tree.ConfigPath("0000:00:00.0")), std::vector<int>{O_RDONLY});
  EXPECT_EQ(AccessModesOfOpenDescriptors(tree.ConfigPath("0000:00:1f.0")), std::vector<int>{O_RDONLY});
  EXPECT_EQ(AccessModesOfOpenDescriptors(tree.ConfigPath("0000:03:00.0")), std::vector<int>{O_RDWR});
  EXPECT_EQ(AccessModesOfOpenDescriptors(tree.ConfigPath("0000:04:00.0")), std::vector<int>{O_RDONLY});

  const std::unique_ptr<DeviceIoEnd> session = driver->OpenSession();
  // 0x8000F800 decodes as bus 0, device 0x1F (bits 11-15) and function 0, register 0. Lane 0xCFE
  // is byte 2, the low byte of device ID 0x2918.
  const auto input = qorio::Encode(qorio::PortRecord{0xCF8, 4, 0x8000F800});  // 00:1f.0
  ASSERT_TRUE(session->DeviceIoControl(qorio::kIoctlSetPort, input, {}).succeeded);
  std::array<uint8_t, 4> output{};
  const auto lane = qorio::Encode(qorio::PortRecord{0xCFE, 1, 0});
  ASSERT_TRUE(session->DeviceIoControl(qorio::kIoctlGetPort, lane, output).succeeded);
  EXPECT_EQ(output[0], 0x18) << "device ID 0x2918, low byte";
  driver->Stop();
  EXPECT_TRUE(AccessModesOfOpenDescriptors(tree.ConfigPath("0000:03:00.0")).empty()) << "closed at stop";
}

// The error names the missing path. OpenSession still hands out a session after the failed start,
// but that session refuses requests.
TEST(LinuxPciDriver, AMissingDeviceDirectoryFailsTheStart) {
  auto driver = MakeLinuxPciDriver("/nonexistent/sysfs/devices");
  std::string error;
  EXPECT_FALSE(driver->Start(error));
  EXPECT_NE(error.find("/nonexistent/sysfs/devices"), std::string::npos);
  std::array<uint8_t, 4> output{};
  EXPECT_FALSE(driver->OpenSession()->DeviceIoControl(qorio::kIoctlGetPort, {}, output).succeeded);
}

// The real machine's lock lives in the system's run directory for locks, or
// in /tmp where that cannot be written; a test's tree has its own.
TEST(LinuxInstanceLockName, RunDirectoryElseTmpAndATestTreeOfItsOwn) {
  // A writable run directory holds the lock itself, and an unwritable one sends it to /tmp. For a
  // test tree, the lock is a dot-prefixed file beside the devices directory, and a trailing slash
  // on the path does not change the result.
  const fs::path writable = fs::temp_directory_path();
  EXPECT_EQ(LinuxInstanceLockName(kSysfsPciDevices, writable.string()),
            (writable / "tamselwin.lock").string());
  EXPECT_EQ(LinuxInstanceLockName(kSysfsPciDevices, "/no/such/run/lock"), "/tmp/tamselwin.lock");
  EXPECT_EQ(LinuxInstanceLockName("/tmp/fake/sys/devices"), "/tmp/fake/sys/.tamselwin.lock");
  EXPECT_EQ(LinuxInstanceLockName("/tmp/fake/sys/devices/"), "/tmp/fake/sys/.tamselwin.lock");
}

}  // namespace
}  // namespace tamsel
