/*
 * Tests the hardware operations against a scripted in-process driver on a test platform. The
 * driver records each request's code, input bytes, output size and carrying session, and each test
 * can replace its reply function. The fixture writes both driver files into a scratch directory,
 * binds the platform and points the driver directory there. Tear-down leaves any configuration
 * turn, unloads the driver and unbinds, so no test's state reaches the next. The cases cover
 * request codes and record layout, behaviour with no driver, session routing per protocol,
 * configuration address and lane choice, map reply sizes, memory read and write results, debug
 * level, and loading and unloading the service.
 */
#include "hw/hardware_operations.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "hw/thread_driver_session.h"
#include "platform/hardware_platform.h"
#include "platform/in_process_service_registry.h"
#include "platform/qorio_requests.h"
#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// A driver whose replies the test scripts, recording every request and the
// session (numbered from 1 in the order opened) it came through.
struct ScriptedDriver final : InProcessDriver {
  // Each entry records one request: its code, a copy of its input, the output buffer's size (not
  // its contents), and the session number, where 0 is the driver's Device().
  struct Seen {
    uint32_t code;
    std::vector<uint8_t> input;
    std::size_t outputSize;
    int session = 0;
  };
  class Session final : public DeviceIoEnd {
   public:
    Session(ScriptedDriver& driver, int number) : driver_(driver), number_(number) {}
    DeviceIoReply DeviceIoControl(uint32_t code, std::span<const uint8_t> input,
                                  std::span<uint8_t> output) override {
      // The request is recorded before the reply is computed, so requests the script fails still
      // appear in seen.
      driver_.seen.push_back({code, {input.begin(), input.end()}, output.size(), number_});
      return driver_.reply(code, input, output);
    }

   private:
    ScriptedDriver& driver_;
    int number_;
  };
  // By default answers as the real driver does: writes report their byte count.
  std::function<DeviceIoReply(uint32_t, std::span<const uint8_t>, std::span<uint8_t>)> reply =
      [](uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output) {
        // A memory write's reply reports the record's length, and the debug level reply reports 4.
        // This matches the byte-count checks in WriteMem and SET_DEBUG_LEVEL; every other request
        // reports its full output size.
        qorio::MemRecord record;
        if (code == qorio::kIoctlWriteMem && qorio::Decode(input, record))
          return DeviceIoReply{true, record.length};
        if (code == qorio::kIoctlSetDebugLevel) return DeviceIoReply{true, 4};
        return DeviceIoReply{true, static_cast<uint32_t>(output.size())};
      };
  std::vector<Seen> seen;
  bool startFails = false;
  int starts = 0;
  int stops = 0;
  int sessions = 0;
  // This caps the number of sessions: OpenSession returns nullptr once sessions reaches it, which
  // models a driver that accepts no more handles.
  int mostSessions = 17;

  bool Start(std::string& error) override {
    ++starts;
    // A refused start also fills the error text that the service seam reports.
    if (startFails) error = "refused";
    return !startFails;
  }
  void Stop() override { ++stops; }
  DeviceIoEnd& Device() override { return own; }
  std::unique_ptr<DeviceIoEnd> OpenSession() override {
    if (sessions == mostSessions) return nullptr;
    return std::make_unique<Session>(*this, ++sessions);
  }
  Session own{*this, 0};
};

struct ScriptedPlatform final : HardwarePlatform {
  ScriptedDriver driver;
  InProcessServiceRegistry services{driver, "\\\\.\\QorIO"};
  // The platform defaults to 64-bit, so a load looks for QorIo64.sys and MapMem expects an 8-byte
  // reply.
  bool system64Bit = true;
  DriverServiceControl& Services() override { return services; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return system64Bit; }
  std::string InstanceLockName() const override { return {}; }
};

// A platform bound for the test, with driver files in a temporary directory.
class DriverClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = scratch_.dir();
    // Both driver files exist, so loads for either bitness find their file.
    std::ofstream(directory_ / "QorIo64.sys") << "driver";
    std::ofstream(directory_ / "QorIo.sys") << "driver";
    BindHardwarePlatform(&platform_);
    SetQorIODriverDirectory(directory_.string());
  }
  void TearDown() override {
    LeaveConfigAccessTurn();  // a test's configuration accesses leave no turn to the next
    UnloadQorIODriver();
    BindHardwarePlatform(nullptr);
    SetQorIODriverDirectory({});
  }
  void LoadAndForget() {
    ASSERT_TRUE(LoadQorIODriver());
    // This drops the load's own debug-level request, so each test sees only the requests it makes.
    platform_.driver.seen.clear();
  }
  std::vector<ScriptedDriver::Seen>& seen() { return platform_.driver.seen; }

  ScriptedPlatform platform_;
  ScratchDirectory scratch_;
  fs::path directory_;
};

// Expected request bytes are built with the same encoder the code uses; the record-layout test
// fixes the encoding itself.
std::vector<uint8_t> PortInput(uint32_t port, uint32_t width, uint32_t value) {
  const auto bytes = qorio::Encode(qorio::PortRecord{port, width, value});
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> MemInput(uint32_t address, uint32_t length, uint32_t value) {
  const auto bytes = qorio::Encode(qorio::MemRecord{address, length, value});
  return {bytes.begin(), bytes.end()};
}

// Fixes each request code to an exact value, so a changed constant fails here.
TEST(QorioRequestCodes, AreTheBufferedAnyAccessCodesOfDeviceType8000) {
  EXPECT_EQ(qorio::kIoctlMap, 0x80002000u);
  EXPECT_EQ(qorio::kIoctlUnmap, 0x80002004u);
  EXPECT_EQ(qorio::kIoctlGetPort, 0x80002008u);
  EXPECT_EQ(qorio::kIoctlSetPort, 0x8000200Cu);
  EXPECT_EQ(qorio::kIoctlReadMem, 0x80002028u);
  EXPECT_EQ(qorio::kIoctlWriteMem, 0x8000202Cu);
  EXPECT_EQ(qorio::kIoctlSetDebugLevel, 0x80002030u);
}

TEST(QorioRecords, AreEncodedLittleEndianAtTheirOffsets) {
  // A memory record is three little-endian dwords: address, length and value, so 0x1000 appears as
  // 00 10 00 00. A port record is 24 bytes, with the port at byte 12, the width at byte 16 and the
  // value at byte 20, so 0x80030000 ends in 00 00 03 80.
  EXPECT_EQ(MemInput(0x11223344, 0x1000, 0xA1B2C3D4),
            (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x00, 0x10, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(PortInput(0xCF8, 4, 0x80030000),
            (std::vector<uint8_t>{0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                  0xF8, 0x0C, 0, 0, 4, 0, 0, 0, 0, 0, 0x03, 0x80}));
}

TEST_F(DriverClientTest, NotLoadedEveryOperationAnswersWithoutARequest) {
  // The destination starts non-zero to show that ReadMem zeroes it even without a driver.
  std::array<uint8_t, 4> destination{9, 9, 9, 9};
  EXPECT_EQ(PciReadConfigByte(0, 0, 0, 0), 0);
  EXPECT_FALSE(PciWriteConfigByte(0, 0, 0, 4, 6));
  EXPECT_EQ(MapMem(0xF0001000), 0u);
  UnmapMem(0xF8A00000);
  EXPECT_EQ(ReadMem(0xF8A00000, 4, destination.data()), -2);
  EXPECT_EQ(destination, (std::array<uint8_t, 4>{}));
  EXPECT_EQ(WriteMem(0xF8A00000, 4, destination.data()), -2);
  EXPECT_EQ(SET_DEBUG_LEVEL(0), -2);
  EXPECT_TRUE(seen().empty());
}

// A worker's own session carries its requests, configuration accesses too,
// under the fast protocol only; when the driver takes no more handles the
// worker keeps using the program's connection. (The connection is session 1.)
TEST_F(DriverClientTest, AThreadsOwnSessionCarriesItsRequestsUnderTheFastProtocolOnly) {
  // Session 1 is the connection's device opened at load and session 2 is the worker's own. With
  // mostSessions 1, the worker's open fails and its requests fall back to session 1.
  const struct {
    const char* name;
    bool fast;
    int mostSessions;
    int expectedSession;
  } cases[] = {
      {"plain protocol", false, 17, 1},
      {"fast protocol", true, 17, 2},
      {"fast protocol, no handle left", true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the counter makes the connection's device session 1 again on every round.
    platform_.driver.sessions = 0;
    platform_.driver.mostSessions = c.mostSessions;
    LoadAndForget();
    if (c.fast) UseFastProtocol();
    bool own = false;
    std::thread worker([&own] {
      // The session lasts for the worker's scope, and Own() reports whether the worker got a
      // handle of its own.
      const ThreadDriverSession session;
      own = session.Own();
      PciReadConfigByte(3, 0, 0, 0x34);
      std::array<uint8_t, 4> data{};
      ReadMem(0xF8A00B00, 4, data.data());
      // Leaving the turn lets the main thread's later configuration read go ahead without waiting
      // for the worker's turn.
      LeaveConfigAccessTurn();
    });
    worker.join();
    EXPECT_EQ(own, c.expectedSession != 1);
    // The three requests are the address write and data read for the configuration byte, then the
    // memory read.
    ASSERT_EQ(seen().size(), 3u) << "address write, data read, memory read";
    for (const ScriptedDriver::Seen& request : seen()) EXPECT_EQ(request.session, c.expectedSession);
    seen().clear();
    PciReadConfigByte(3, 0, 0, 0x34);
    LeaveConfigAccessTurn();
    EXPECT_EQ(seen().back().session, 1) << "the main thread's connection";
    // Unloading resets the protocol to plain, so the next case starts with the plain protocol.
    UnloadQorIODriver();
    EXPECT_FALSE(FastProtocolInUse()) << "unloading returns to the plain protocol";
  }
}

TEST_F(DriverClientTest, ConfigurationReadWritesTheAddressThenReadsTheByteLane) {
  LoadAndForget();
  struct Case {
    uint8_t device, function, offset;
    uint32_t address;
    uint32_t port;
  };
  // Bus 3 sits in bits 16-23 of each address. Offset 0x0E selects dword 0x0C and lane 2, which is
  // port 0xCFE. In the last case, device 0x3F and function 0x0F are masked to 0x1F and 7, giving
  // the same 0xFF00 bits as the third case, and offset 0x07 selects dword 0x04 and lane 3, which
  // is port 0xCFF.
  const Case cases[] = {
      {0x00, 0, 0x00, 0x80030000, 0xCFC},    {0x00, 0, 0x0E, 0x8003000C, 0xCFE},
      {0x1F, 7, 0xF1, 0x8003FFF0, 0xCFD},    {0x00, 0, 0xFF, 0x800300FC, 0xCFF},
      {0x3F, 0x0F, 0x07, 0x8003FF04, 0xCFF},  // device and function masked, not refused
  };
  for (const Case& c : cases) {
    seen().clear();
    PciReadConfigByte(3, c.device, c.function, c.offset);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].code, qorio::kIoctlSetPort);
    EXPECT_EQ(seen()[0].input, PortInput(0xCF8, 4, c.address));
    // The address write expects no output; the data read uses ReadPortByte's 4-byte buffer.
    EXPECT_EQ(seen()[0].outputSize, 0u);
    EXPECT_EQ(seen()[1].code, qorio::kIoctlGetPort);
    EXPECT_EQ(seen()[1].input, PortInput(c.port, 1, 0));
    EXPECT_EQ(seen()[1].outputSize, 4u);
  }
}

TEST_F(DriverClientTest, ConfigurationReadReturnsTheLowByteEvenWhenTheAddressWriteFails) {
  LoadAndForget();
  // Both requests fail, yet the read returns output[0] because neither reply's success is checked.
  // The 0x77 in byte 1 shows that only the low byte is taken.
  platform_.driver.reply = [](uint32_t code, std::span<const uint8_t>, std::span<uint8_t> output) {
    if (code == qorio::kIoctlSetPort) return DeviceIoReply{false, 0};
    output[0] = 0x5A;
    output[1] = 0x77;
    return DeviceIoReply{false, 0};
  };
  EXPECT_EQ(PciReadConfigByte(0, 0, 0, 1), 0x5A);
}

TEST_F(DriverClientTest, ConfigurationWriteSendsTheDataOnlyAfterASuccessfulAddressWrite) {
  LoadAndForget();
  EXPECT_TRUE(PciWriteConfigByte(2, 1, 1, 0x7E, 0xAB));
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[1].code, qorio::kIoctlSetPort);
  // Offset 0x7E lands in lane 2, so the value goes to port 0xCFE with width 1.
  EXPECT_EQ(seen()[1].input, PortInput(0xCFE, 1, 0xAB));

  seen().clear();
  // A value-initialised DeviceIoReply has succeeded false, so the address write fails and the data
  // write is never sent.
  platform_.driver.reply = [](uint32_t, std::span<const uint8_t>, std::span<uint8_t>) {
    return DeviceIoReply{};
  };
  EXPECT_FALSE(PciWriteConfigByte(2, 1, 1, 0x7E, 0xAB));
  EXPECT_EQ(seen().size(), 1u);
}

TEST_F(DriverClientTest, MapMemTakesTheLowDwordOnlyWhenTheReplyHasPointerSize) {
  struct Case {
    bool system64Bit;
    uint32_t replied;
    uint32_t expected;
  };
  // Only a reply size equal to the pointer size succeeds (8 on 64-bit, 4 on 32-bit); the
  // mismatched pairs give 0.
  const Case cases[] = {{true, 8, 0xF8A01000}, {true, 4, 0}, {false, 4, 0xF8A01000}, {false, 8, 0}};
  for (const Case& c : cases) {
    // Reloading makes the load read system64Bit afresh for this case.
    UnloadQorIODriver();
    platform_.system64Bit = c.system64Bit;
    LoadAndForget();
    platform_.driver.reply = [&](uint32_t, std::span<const uint8_t>, std::span<uint8_t> output) {
      // The script writes only when the buffer holds at least 4 bytes, so it stays inside the
      // output span.
      if (output.size() >= 4) qorio::StoreLe32(output.data(), 0xF8A01000);
      return DeviceIoReply{true, c.replied};
    };
    EXPECT_EQ(MapMem(0xF0001000), c.expected) << c.system64Bit << " " << c.replied;
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, qorio::kIoctlMap);
    EXPECT_EQ(seen()[0].input, MemInput(0xF0001000, 0x1000, 0));
    EXPECT_EQ(seen()[0].outputSize, c.system64Bit ? 8u : 4u);
  }
}

TEST_F(DriverClientTest, ReadMemClearsTheDestinationWhenTheRequestFailsOrComesShort) {
  LoadAndForget();
  // Both a failed reply with a full count and a successful reply that comes one byte short count
  // as failure.
  const DeviceIoReply replies[] = {{false, 4}, {true, 3}};
  for (const DeviceIoReply& r : replies) {
    platform_.driver.reply = [&](uint32_t, std::span<const uint8_t>, std::span<uint8_t> output) {
      // Filling the buffer with 0xEE shows that the zeros come from ReadMem, not from the driver.
      std::fill(output.begin(), output.end(), uint8_t{0xEE});
      return r;
    };
    std::array<uint8_t, 4> destination{1, 2, 3, 4};
    EXPECT_EQ(ReadMem(0xF8A00B00, 4, destination.data()), -2);
    EXPECT_EQ(destination, (std::array<uint8_t, 4>{}));
  }
}

TEST_F(DriverClientTest, WriteMemSendsTheBytesFirstByteLowestAndChecksTheCount) {
  LoadAndForget();
  const std::array<uint8_t, 4> source{0x9F, 0x01, 0x02, 0x03};
  // With count 1 only the first byte, 0x9F, is sent, as the value's low byte.
  EXPECT_EQ(WriteMem(0xF8A00B00, 1, source.data()), 0);
  EXPECT_EQ(seen()[0].input, MemInput(0xF8A00B00, 1, 0x9F));
  EXPECT_EQ(WriteMem(0xF8A00B00, 4, source.data()), 0);
  EXPECT_EQ(seen()[1].input, MemInput(0xF8A00B00, 4, 0x0302019F));
  platform_.driver.reply = [](uint32_t, std::span<const uint8_t>, std::span<uint8_t>) {
    // Two bytes reported for a four-byte write make it fail.
    return DeviceIoReply{true, 2};
  };
  EXPECT_EQ(WriteMem(0xF8A00B00, 4, source.data()), -2);
}

TEST_F(DriverClientTest, SetDebugLevelSucceedsOnlyWithFourBytesReturned) {
  LoadAndForget();
  uint32_t returned = 4;
  platform_.driver.reply = [&](uint32_t, std::span<const uint8_t>, std::span<uint8_t>) {
    return DeviceIoReply{true, returned};
  };
  EXPECT_EQ(SET_DEBUG_LEVEL(3), 0);
  // Level 3 is sent as a little-endian dword.
  EXPECT_EQ(seen().back().input, (std::vector<uint8_t>{3, 0, 0, 0}));
  returned = 0;
  EXPECT_EQ(SET_DEBUG_LEVEL(3), -2);
}

TEST_F(DriverClientTest, LoadCreatesStartsOpensAndSetsDebugLevelZero) {
  ASSERT_TRUE(LoadQorIODriver());
  EXPECT_TRUE(IsQorIODriverLoaded());
  // The debug-level-0 request is the only one a load sends through the device.
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].code, qorio::kIoctlSetDebugLevel);
  EXPECT_EQ(seen()[0].input, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(platform_.driver.starts, 1);
}

TEST_F(DriverClientTest, LoadReplacesAStaleServiceAndUnloadRemovesIt) {
  // A service that already exists with another binary is removed and recreated by the load.
  ASSERT_TRUE(platform_.services.CreateDriverService("QORIO", "/nowhere/stale.sys"));
  ASSERT_TRUE(LoadQorIODriver());
  EXPECT_TRUE(UnloadQorIODriver());
  EXPECT_FALSE(IsQorIODriverLoaded());
  EXPECT_EQ(platform_.driver.stops, 1);
  // After the first unload removed the service, the second has none to delete and fails.
  EXPECT_FALSE(UnloadQorIODriver()) << "no service left to delete";
}

TEST_F(DriverClientTest, LoadFailsCleanlyWhenTheDriverFileIsMissingOrTheDriverRefuses) {
  // Each failed load leaves the driver unloaded. A load succeeds once a matching file exists and
  // the driver starts.
  fs::remove(directory_ / "QorIo64.sys");
  EXPECT_FALSE(LoadQorIODriver());
  EXPECT_FALSE(IsQorIODriverLoaded());
  std::ofstream(directory_ / "qorio64.SYS") << "driver";  // names match without regard to case
  platform_.driver.startFails = true;
  EXPECT_FALSE(LoadQorIODriver());
  platform_.driver.startFails = false;
  EXPECT_TRUE(LoadQorIODriver());
}

TEST_F(DriverClientTest, A32BitSystemLoadsQorioSysMatchedWithoutRegardToCase) {
  // DriverBinaryPath asks for qorio.sys on a 32-bit system, while the fixture wrote QorIo.sys.
  platform_.system64Bit = false;
  fs::remove(directory_ / "QorIo64.sys");
  EXPECT_TRUE(LoadQorIODriver());
}

TEST_F(DriverClientTest, TheDriverFileIsLookedForInTheWorkingDirectoryByDefault) {
  // An empty directory makes DriverBinaryPath use the current directory, so the test moves into
  // the scratch directory and moves back afterwards.
  SetQorIODriverDirectory({});
  const fs::path previous = fs::current_path();
  fs::current_path(directory_);
  EXPECT_TRUE(LoadQorIODriver());
  fs::current_path(previous);
}

TEST(DriverWithoutPlatform, LoadAndUnloadFail) {
  // With nothing bound, load and unload both refuse before touching any service.
  BindHardwarePlatform(nullptr);
  EXPECT_FALSE(LoadQorIODriver());
  EXPECT_FALSE(UnloadQorIODriver());
}

}  // namespace
}  // namespace tamsel
