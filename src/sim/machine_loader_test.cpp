/*
 * Exercises machine loading end to end through TestMachine and LoadMachine. Each malformed
 * machine.json fails with one line naming the file and the fault, and leaves the file byte for
 * byte as it was. Content entries that are links, FIFOs, device names or directories are refused
 * without touching what they point at. A missing machine.json yields the default two-controller
 * machine. Content files are created erased, extended and written through. The firmware-version
 * configuration bytes come from machine.json, or else from the flash image.
 */
#include "sim/machine_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "hw/device_table.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/scratch_directory.h"
#include "sim/test_machine.h"

namespace tamsel::sim {
namespace {

namespace fs = std::filesystem;

// One refused machine: the suite name, the machine.json text, content files placed beside it
// before loading, and a substring the error must contain.
struct BadMachine {
  const char* name;
  std::string json;
  std::vector<ContentFile> files;
  std::string fault;  // expected part of the error line
};

class BadMachineJson : public ::testing::TestWithParam<BadMachine> {};

// The load must fail, leave IsQorIODriverLoaded false, and produce exactly one line. That line
// starts with the machine file's path and ": ", and contains the expected fault. The file is read
// back raw afterwards to show a refused file is neither rewritten nor replaced by the default.
TEST_P(BadMachineJson, GivesOneLineNamingTheFileAndTheFaultAndTheLoadFails) {
  TestMachineSetup setup;
  setup.machineJson = GetParam().json;
  setup.contentFiles = GetParam().files;
  TestMachine machine(setup);
  EXPECT_FALSE(machine.loaded());
  EXPECT_FALSE(IsQorIODriverLoaded());
  const std::string& error = machine.error();
  EXPECT_TRUE(error.starts_with((machine.directory() / "machine.json").string() + ": ")) << error;
  EXPECT_NE(error.find(GetParam().fault), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  std::ifstream in(machine.directory() / "machine.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), GetParam().json)
      << "the machine file is kept";
}

// Wraps one controller object into a file whose only key is "controllers".
std::string WithController(const std::string& controller) {
  return R"({ "controllers": [ )" + controller + " ] }";
}

// Worked cases: "03:20.0" has device 0x20 = 32, one past the five bits Key() leaves for the
// device, and "03:00.8" has a function past its three bits. "100:00.0" fails as a format rather
// than a range. "0x15844" does not fit a 16-bit device_id. A key holding a line end is shown
// escaped as \x0A so the error stays one line. size_kib 4 is 4096 bytes, so a 4097-byte big.bin is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadMachineJson,
    ::testing::Values(
        BadMachine{"NotJson", "controllers: []", {}, "not valid JSON: line 1"},
        BadMachine{"Truncated", "{ \"controllers\": [\n", {}, "not valid JSON: line 2"},
        BadMachine{"MalformedLocation",
                   WithController(R"({ "location": "3-00.0" })"),
                   {},
                   "controllers[0].location \"3-00.0\" is not bus:device.function"},
        BadMachine{"DeviceOutOfRange", WithController(R"({ "location": "03:20.0" })"), {}, "out of range"},
        BadMachine{"FunctionOutOfRange", WithController(R"({ "location": "03:00.8" })"), {}, "out of range"},
        BadMachine{"BusOutOfRange", WithController(R"({ "location": "100:00.0" })"), {}, "is not bus:device"},
        BadMachine{"MalformedBytes",
                   WithController(R"({ "location": "03:00.0", "flash": { "jedec": "EF 3" } })"),
                   {},
                   "controllers[0].flash.jedec \"EF 3\" is not 3 hex bytes"},
        BadMachine{"MalformedVersion",
                   WithController(R"({ "location": "03:00.0", "fw_version": "25 06 13" })"),
                   {},
                   "controllers[0].fw_version"},
        BadMachine{"MalformedNumber",
                   WithController(R"({ "location": "03:00.0", "device_id": "5844h" })"),
                   {},
                   "controllers[0].device_id \"5844h\" is not a number"},
        BadMachine{"NumberTooLarge",
                   WithController(R"({ "location": "03:00.0", "device_id": "0x15844" })"),
                   {},
                   "out of range"},
        BadMachine{"UnknownKey",
                   WithController(R"({ "location": "03:00.0", "fault": {} })"),
                   {},
                   "controllers[0].fault is not a known key"},
        BadMachine{"TwoFunctionsAtOneLocation",
                   R"({ "controllers": [ { "location": "03:00.0" } ],
                        "devices": [ { "location": "03:00.0", "vendor_id": "0x8086" } ] })",
                   {},
                   "03:00.0 is given to two functions"},
        BadMachine{"ContentInASubdirectory",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "nowhere/dev0.bin" } })"),
                   {},
                   "controllers[0].flash.content \"nowhere/dev0.bin\" is not a plain file name"},
        BadMachine{"ContentAbsolute",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "/etc/passwd" } })"),
                   {},
                   "\"/etc/passwd\" is not a plain file name in the machine directory"},
        BadMachine{"ContentOutside",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "../dev0.bin" } })"),
                   {},
                   "\"../dev0.bin\" is not a plain file name"},
        BadMachine{"ContentParent",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": ".." } })"),
                   {},
                   "\"..\" is not a plain file name"},
        BadMachine{"ContentBackslash",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "..\\dev0.bin" } })"),
                   {},
                   "is not a plain file name"},
        BadMachine{"ContentOnAnotherDrive",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "C:dev0.bin" } })"),
                   {},
                   "\"C:dev0.bin\" is not a plain file name"},
        BadMachine{"ContentInAStreamOfAFile",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "dev0.bin:flash" } })"),
                   {},
                   "is not a plain file name"},
        BadMachine{"ContentWithALineEnd",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "dev\n0.bin" } })"),
                   {},
                   "controllers[0].flash.content holds a control character"},
        BadMachine{"ContentIsTheMachineFile",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "machine.json" } })"),
                   {},
                   "controllers[0].flash.content must not name the machine file itself"},
        BadMachine{"ContentIsTheMachineFileInCapitals",
                   WithController(R"({ "location": "03:00.0", "flash": { "content": "MACHINE.JSON" } })"),
                   {},
                   "must not name the machine file itself"},
        BadMachine{"AllLatenciesZero",
                   R"({ "latency": { "port_ns": 0, "memory_read_ns": 0, "memory_write_ns": 0,
                                     "map_ns": 0, "spi_byte_ns": 0 } })",
                   {},
                   "latency.port_ns is 0, below 100: every wait polls registers"},
        BadMachine{"MemoryReadsTakeNoTime",
                   R"({ "latency": { "memory_read_ns": 0 } })",
                   {},
                   "latency.memory_read_ns is 0, below 100"},
        BadMachine{"PortAccessesAlmostNoTime",
                   R"({ "latency": { "port_ns": "0x1" } })",
                   {},
                   "latency.port_ns is 1, below 100"},
        BadMachine{"NoProcessors", R"({ "host": { "cpus": 0 } })", {}, "host.cpus must not be 0"},
        BadMachine{"MoreProcessorsThanTheModelTakes",
                   R"({ "host": { "cpus": 65 } })",
                   {},
                   "host.cpus is out of range (at most 64)"},
        BadMachine{"MisspeltHostKey", R"({ "host": { "cpu": 2 } })", {}, "host.cpu is not a known key"},
        BadMachine{"StallWithoutItsLength",
                   WithController(R"({ "location": "03:00.0", "faults": { "stall": { "after": 5 } } })"),
                   {},
                   "controllers[0].faults.stall needs both \"after\" and \"ms\""},
        BadMachine{
            "StallOfNoTime",
            WithController(R"({ "location": "03:00.0", "faults": { "stall": { "after": 5, "ms": 0 } } })"),
            {},
            "controllers[0].faults.stall.ms must not be 0"},
        BadMachine{"HostThreadsNotANumber",
                   R"({ "host": { "threads": "many" } })",
                   {},
                   "host.threads \"many\" is not a number"},
        BadMachine{"HostUnknownKey", R"({ "host": { "cpu": 2 } })", {}, "host.cpu is not a known key"},
        BadMachine{"KeyWithALineEnd",
                   WithController(R"({ "location": "03:00.0", "a\nb": 1 })"),
                   {},
                   "controllers[0].a\\x0Ab is not a known key"},
        BadMachine{
            "ContentLargerThanItsChip",
            WithController(R"({ "location": "03:00.0", "flash": { "size_kib": 4, "content": "big.bin" } })"),
            {{"big.bin", std::vector<uint8_t>(4097, 0xFF)}},
            "more than its chip's 4096"}),
    [](const ::testing::TestParamInfo<BadMachine>& badMachine) { return badMachine.param.name; });

// Parsing only, with no directory. cpus defaults to 4, and the hex string "0x40" reads as 64, the
// largest value kMaxHostCpus allows.
TEST(MachineHost, HasFourProcessorsUnlessTheFileSaysHowMany) {
  for (const auto& [json, cpus] : {std::pair<std::string, uint32_t>{R"({ "controllers": [] })", 4},
                                   {R"({ "controllers": [], "host": { "cpus": 1 } })", 1},
                                   {R"({ "controllers": [], "host": { "cpus": "0x40" } })", 64}}) {
    MachineDescription description;
    std::string fault;
    ASSERT_TRUE(ParseMachineDescription(json, description, fault)) << fault;
    EXPECT_EQ(description.host.cpus, cpus) << json;
  }
}

// memory_write_ns, map_ns and spi_byte_ns may be 0. port_ns and memory_read_ns at 100 sit exactly
// on the lowest value the refused cases allow.
TEST(MachineLatency, WritesPostedAndFreeMapsAndAnInstantWireAreAllowed) {
  TestMachine machine(R"({ "controllers": [ { "location": "03:00.0" } ],
                           "latency": { "port_ns": 100, "memory_read_ns": 100, "memory_write_ns": 0,
                                        "map_ns": 0, "spi_byte_ns": 0 } })");
  EXPECT_TRUE(machine.loaded()) << machine.error();
}

// Content entries that are not regular files: the load fails with one line,
// at once, and whatever the name points at is left as it was.
class ContentFileKind : public ::testing::Test {
 protected:
  // The machine directory holds a single-controller file with a 4 KiB chip whose content name is
  // dev0.bin. target.txt, 17 bytes, lies outside that directory for links to point at.
  void SetUp() override {
    fs::create_directories(directory_.Path("machine"));
    std::ofstream(machine() / "machine.json")
        << R"({ "controllers": [ { "location": "03:00.0", "flash": { "size_kib": 4, "content": "dev0.bin" } } ] })";
    directory_.Write("target.txt", "not a flash chip\n");
  }

  // Every case must fail at the mapping step. The expected prefix ties the error to
  // controllers[0].flash.content rather than to parsing.
  std::string Load() {
    std::string error;
    EXPECT_EQ(LoadMachine(machine().string(), error), nullptr);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(error.starts_with((machine() / "machine.json").string() + ": controllers[0].flash.content: "))
        << error;
    return error;
  }
  // Reports whether the link could be made; tests skip where the platform or its permissions
  // refuse links.
  static bool Link(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
  }
  fs::path machine() const { return directory_.Path("machine"); }
  fs::path content() const { return machine() / "dev0.bin"; }
  fs::path target() const { return directory_.Path("target.txt"); }

  ScratchDirectory directory_;
};

// The target keeps its 17 bytes; mapping it would have grown it to the chip's 4096.
TEST_F(ContentFileKind, ASymbolicLinkIsRefusedAndItsTargetLeftAlone) {
  if (!Link(target(), content())) GTEST_SKIP() << "no link can be made here";
  EXPECT_NE(Load().find("is a symbolic link"), std::string::npos);
  EXPECT_EQ(fs::file_size(target()), 17u) << "not extended to the chip's size";
}

// The link is not followed, so the file it names is never created.
TEST_F(ContentFileKind, ADanglingSymbolicLinkIsRefusedAndCreatesNothing) {
  if (!Link(directory_.Path("elsewhere.bin"), content())) GTEST_SKIP() << "no link can be made here";
  EXPECT_NE(Load().find("is a symbolic link"), std::string::npos);
  EXPECT_FALSE(fs::exists(directory_.Path("elsewhere.bin")));
}

#if defined(_WIN32)
// Device names open the device wherever they stand; none is a content file.
// A console or port the process cannot open is refused by the open itself.
TEST_F(ContentFileKind, ADeviceNameIsRefusedWithoutBlocking) {
  // Windows opens these reserved device names wherever they stand, with an extension too, as
  // "nul.bin" shows. Either the regular-file check or a failed open may refuse them first, so both
  // messages are accepted.
  for (const char* device : {"NUL", "CON", "nul.bin", "COM1"}) {
    std::ofstream(machine() / "machine.json")
        << R"({ "controllers": [ { "location": "03:00.0", "flash": { "size_kib": 4, "content": ")" << device
        << R"(" } } ] })";
    const std::string error = Load();
    EXPECT_TRUE(error.find("is not a regular file") != std::string::npos ||
                error.find("cannot open") != std::string::npos)
        << error;
  }
}
#else
// Load returning at all shows the FIFO is refused without waiting on it for a writer.
TEST_F(ContentFileKind, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(content().c_str(), 0600), 0);
  EXPECT_NE(Load().find("is not a regular file"), std::string::npos);
}
#endif

// A directory fails at the open, so the message differs from the one for a FIFO.
TEST_F(ContentFileKind, ADirectoryIsRefused) {
  fs::create_directory(content());
  EXPECT_NE(Load().find("cannot open"), std::string::npos);
}

// With no machine.json, the default is written. WriteDefaultMachine keeps the link found at
// dev0.bin, and mapping then refuses it, so the target's text survives unchanged.
TEST(DefaultMachine, KeepsAContentLinkItFindsAndRefusesToLoadIt) {
  ScratchDirectory directory;
  fs::create_directories(directory.Path("machine"));
  directory.Write("target.txt", "precious\n");
  std::error_code linked;
  fs::create_symlink(directory.Path("target.txt"), directory.Path("machine/dev0.bin"), linked);
  if (linked) GTEST_SKIP() << "no link can be made here";
  std::string error;
  EXPECT_EQ(LoadMachine(directory.Path("machine"), error), nullptr);
  EXPECT_NE(error.find("is a symbolic link"), std::string::npos) << error;
  EXPECT_EQ(directory.Read("target.txt"), "precious\n");
}

// The default machine has two 512 KiB chips, each holding the built image. Configuration bytes
// 0xF0..0xF5 therefore show that image's six version bytes. Functions exist at 00:1f.0 and
// 00:00.0, and Scan584Dev counts both controllers.
TEST(DefaultMachine, IsWrittenWhenMachineJsonIsMissingAndReportsTheOlderImage) {
  TestMachine machine;
  ASSERT_TRUE(machine.loaded()) << machine.error();
  EXPECT_TRUE(fs::exists(machine.directory() / "machine.json"));
  ASSERT_EQ(machine.machine().ControllerCount(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(machine.flash(c).size(), 512u * 1024u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(machine.machine().ControllerFunction(c).ReadConfig(static_cast<uint8_t>(0xF0 + i)),
                (std::array<uint8_t, 6>{0x24, 0x12, 0x24, 0x00, 0x00, 0x02}[i]));
    }
    ASSERT_NE(machine.chip(c), nullptr);
  }
  EXPECT_NE(machine.machine().FunctionAt({0, 0x1F, 0}), nullptr);
  EXPECT_NE(machine.machine().FunctionAt({0, 0, 0}), nullptr);
  DeviceTable table;
  Scan584Dev(table);
  EXPECT_EQ(table.uc584Host, 2);
}

// The existing blank dev0.bin is kept, so controller 0 has no valid image and reads version zeros.
// dev1.bin is missing and gets the default image, so controller 1 reads its first version byte.
TEST(DefaultMachine, KeepsExistingContentFiles) {
  std::vector<uint8_t> blank(std::size_t{512} * 1024, 0xFF);
  TestMachineSetup setup;
  setup.contentFiles = {{"dev0.bin", blank}};
  TestMachine machine(setup);
  ASSERT_TRUE(machine.loaded()) << machine.error();
  EXPECT_EQ(machine.flash(0)[0x200], 0xFF);
  EXPECT_EQ(machine.machine().ControllerFunction(0).ReadConfig(0xF0), 0x00) << "no valid image, zeros";
  EXPECT_EQ(machine.machine().ControllerFunction(1).ReadConfig(0xF0), 0x24);
}

// a.bin is absent and is created as 8192 erased bytes. b.bin holds two bytes and is extended to
// 8192: bytes 0 and 1 are kept and byte 2 onward reads 0xFF. A store through the mapping at offset
// 100 shows up when the file is read directly.
TEST(ContentFiles, AreCreatedErasedExtendedAndKeepEveryChange) {
  const std::string json = R"({ "controllers": [
      { "location": "03:00.0", "flash": { "size_kib": 8, "content": "a.bin" } },
      { "location": "04:00.0", "flash": { "size_kib": 8, "content": "b.bin" } } ] })";
  TestMachineSetup setup;
  setup.machineJson = json;
  setup.contentFiles = {{"b.bin", {0x12, 0x34}}};
  TestMachine machine(setup);
  ASSERT_TRUE(machine.loaded()) << machine.error();
  EXPECT_EQ(fs::file_size(machine.directory() / "a.bin"), 8192u);
  EXPECT_EQ(fs::file_size(machine.directory() / "b.bin"), 8192u);
  EXPECT_EQ(machine.flash(0)[0], 0xFF);
  EXPECT_EQ(machine.flash(1)[0], 0x12);
  EXPECT_EQ(machine.flash(1)[2], 0xFF);
  machine.flash(0)[100] = 0x5A;  // what a program would do through the chip
  std::ifstream in(machine.directory() / "a.bin", std::ios::binary);
  in.seekg(100);
  EXPECT_EQ(in.get(), 0x5A) << "changes reach the file without an unload";
}

// The eight given bytes land at 0xF0..0xF7: 0xF4 is the fifth (0xBC) and 0xF7 the eighth (0x02).
// The content file x.bin is created fresh and erased.
TEST(FirmwareVersion, GivenInMachineJsonWinsOverTheFlash) {
  TestMachine machine(R"({ "controllers": [ { "location": "03:00.0", "fw_version": "25 06 13 00 BC 00 01 02",
                                              "flash": { "content": "x.bin" } } ] })");
  ASSERT_TRUE(machine.loaded()) << machine.error();
  EXPECT_EQ(PciReadConfigByte(3, 0, 0, 0xF4), 0xBC);
  EXPECT_EQ(PciReadConfigByte(3, 0, 0, 0xF7), 0x02);
}

// The image carries six version bytes and is padded with 0xFF to 512 KiB. 0xF0..0xF5 show those
// six bytes, and 0xF6 and 0xF7 read zero.
TEST(FirmwareVersion, AbsentItIsReadFromTheFlashImage) {
  ImageOptions options;
  options.firmware.version = {0x25, 0x01, 0x02, 0x03, 0x04, 0x05};
  std::vector<uint8_t> content = BuildImage(options);
  content.resize(std::size_t{512} * 1024, 0xFF);
  TestMachineSetup setup;
  setup.machineJson = R"({ "controllers": [ { "location": "03:00.0", "flash": { "content": "x.bin" } } ] })";
  setup.contentFiles = {{"x.bin", content}};
  TestMachine machine(setup);
  ASSERT_TRUE(machine.loaded()) << machine.error();
  for (uint8_t i = 0; i < 8; ++i) {
    EXPECT_EQ(PciReadConfigByte(3, 0, 0, static_cast<uint8_t>(0xF0 + i)),
              (std::array<uint8_t, 8>{0x25, 0x01, 0x02, 0x03, 0x04, 0x05, 0, 0}[i]));
  }
}

// A missing nested directory is created, and the default machine.json is written into it.
TEST(MachineDirectory, IsCreatedWhenMissing) {
  const ScratchDirectory scratch;
  const fs::path directory = scratch.dir();
  std::string error;
  const auto machine = LoadMachine((directory / "inner").string(), error);
  ASSERT_NE(machine, nullptr) << error;
  EXPECT_TRUE(fs::exists(directory / "inner" / "machine.json"));
}

}  // namespace
}  // namespace tamsel::sim
