// Every request of the protocol under wine, through the program's own device
// end (DeviceIoControl on \\.\QorIO) against the test driver's fake machine:
// what each answers, with its byte count, and what the driver refuses, with
// the system's error code. One table, in order, in one process: the rows
// share the driver's state (the latched configuration address, the windows).
#include "platform/qorio_requests.h"

#include <array>
#include <cstdint>
#include <vector>

#include "hw/driver_connection.h"
#include "qorio_fake_machine.h"
#include "qorio_test_driver_fixture.h"

namespace tamsel {
namespace {

using Bytes = std::vector<uint8_t>;

// Values of the fake machine that the test driver runs against: the SPI window page a handle may
// map, the bus of the supported controller, and the eight bytes the controller holds at
// configuration offsets F0-F7.
constexpr uint32_t kSpiWindow = QORIO_FAKE_SPI_WINDOW;
constexpr uint8_t kBus = QORIO_FAKE_CONTROLLER_BUS;
constexpr std::array<uint8_t, 8> kVersionBytes = QORIO_FAKE_VERSION_BYTES;

// Encodes a port record as the exact input bytes of a port request. Reads pass the default value
// 0.
Bytes Port(uint32_t port, uint32_t width, uint32_t value = 0) {
  const auto record = qorio::Encode(qorio::PortRecord{port, width, value});
  return {record.begin(), record.end()};
}

// The same for a memory record. Its address is physical for maps and token plus offset for reads,
// writes and unmaps.
Bytes Mem(uint32_t address, uint32_t length, uint32_t value = 0) {
  const auto record = qorio::Encode(qorio::MemRecord{address, length, value});
  return {record.begin(), record.end()};
}

// The debug level as 4 little-endian input bytes.
Bytes Level(uint32_t level) {
  Bytes bytes(4);
  qorio::StoreLe32(bytes.data(), level);
  return bytes;
}

// Truncates or zero-pads a record to exactly `size` bytes, giving inputs of the wrong length.
Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Selects a configuration dword: the 4-byte write to 0xCF8.
Bytes Select(uint8_t bus, uint8_t offset) {
  // Device and function are always 0 here. The driver latches this address for the data-port rows
  // that follow.
  return Port(qorio::kConfigAddressPort, 4, qorio::ConfigAddress(bus, 0, 0, offset));
}

// The expected output of a port read: the value as 4 little-endian bytes, the same encoding as
// Level.
Bytes Le32(uint32_t value) {
  return Level(value);
}

struct Row {
  const char* what;
  uint32_t code;
  Bytes input;
  // The output buffer length passed with the request. The driver checks it as strictly as the
  // input: 0 for writes, 4 for port reads and maps, and the count for memory reads.
  uint32_t outputSize;
  DWORD error;        // 0: succeeds; otherwise the system's error code of the refusal
  uint32_t returned;  // the byte count of a success
  Bytes output;       // a success's output; empty: not compared (a token)
};

// The loop records a success as 0, so rows expecting a success and rows expecting a refusal
// compare through one field.
constexpr DWORD kDone = 0;
// A window whose controller changed (STATUS_INVALID_DEVICE_STATE).
constexpr DWORD kWindowStale = ERROR_BAD_COMMAND;

// `window` is the token of a map made before the table runs, and the memory rows add offsets to
// it. window + 0x1000 carries into the token's slot bits and so names no window; that is why it
// fails with a different code than a read across the end. The rows depend on their order: each
// select latches the address that the following data-port rows use, and a written power state is
// read back in the next row.
std::vector<Row> RequestTable(uint32_t window) {
  // Version bytes are expected in their stored order, because a dword read returns the
  // configuration bytes lowest offset first.
  const uint8_t* version = kVersionBytes.data();
  // The vendor ID sits in the low half and the device ID in the high half, as the dword at offset
  // 0 reads. Port 0xCFC + n reads from lane n. A byte at 0xCFE is therefore the device ID's low
  // byte (vendorDevice >> 16 & 0xFF). A word at 0xCFD is the vendor ID's high byte followed by the
  // device ID's low byte.
  const uint32_t vendorDevice = 0x1E9Cu | QORIO_FAKE_CONTROLLER_DEVICE_ID << 16;
  // The absent function on bus 5 reads all ones yet refuses writes. An address with bit 31 clear
  // selects nothing and reads 0xFF. Writes reach only single bytes at the supported controller's
  // command register (0x04) and power state (0x44). Maps take only the whole SPI window page with
  // a 4-byte reply. Writing 0x04 to the command register turns memory decoding off (0x06 has it
  // on): the window answers stale and a new map is refused until 0x06 is written back.
  return {
      // The debug level: 4 bytes in, nothing out, 4 reported.
      {"debug level", qorio::kIoctlSetDebugLevel, Level(0), 0, kDone, 4, {}},
      {"debug level, 3 bytes",
       qorio::kIoctlSetDebugLevel,
       Resized(Level(0), 3),
       0,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      {"debug level, output", qorio::kIoctlSetDebugLevel, Level(0), 4, ERROR_INVALID_PARAMETER, 0, {}},
      // Configuration reads: the address at 0xCF8, the data lanes at 0xCFC-0xCFF.
      {"select 01:00.0/00", qorio::kIoctlSetPort, Select(kBus, 0x00), 0, kDone, 0, {}},
      {"read IDs", qorio::kIoctlGetPort, Port(0xCFC, 4), 4, kDone, 4, Le32(vendorDevice)},
      {"read lane 2", qorio::kIoctlGetPort, Port(0xCFE, 1), 4, kDone, 4, Le32(vendorDevice >> 16 & 0xFF)},
      {"read lanes 1-2", qorio::kIoctlGetPort, Port(0xCFD, 2), 4, kDone, 4, Le32(vendorDevice >> 8 & 0xFFFF)},
      {"read the latched address", qorio::kIoctlGetPort, Port(0xCF8, 4), 4, kDone, 4,
       Le32(qorio::ConfigAddress(kBus, 0, 0, 0))},
      {"select 01:00.0/F0", qorio::kIoctlSetPort, Select(kBus, 0xF0), 0, kDone, 0, {}},
      {"read version F0-F3", qorio::kIoctlGetPort, Port(0xCFC, 4), 4, kDone, 4, Bytes(version, version + 4)},
      {"select 01:00.0/F4", qorio::kIoctlSetPort, Select(kBus, 0xF4), 0, kDone, 0, {}},
      {"read version F4-F7", qorio::kIoctlGetPort, Port(0xCFC, 4), 4, kDone, 4,
       Bytes(version + 4, version + 8)},
      {"select 05:00.0/00, no function", qorio::kIoctlSetPort, Select(5, 0x00), 0, kDone, 0, {}},
      {"read an absent function", qorio::kIoctlGetPort, Port(0xCFC, 4), 4, kDone, 4, Le32(0xFFFFFFFF)},
      {"write an absent function", qorio::kIoctlSetPort, Port(0xCFC, 1, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"select with the enable bit clear", qorio::kIoctlSetPort, Port(0xCF8, 4, 0x00010000), 0, kDone, 0, {}},
      {"read with nothing selected", qorio::kIoctlGetPort, Port(0xCFC, 1), 4, kDone, 4, Le32(0xFF)},
      // Configuration writes: only the command register and the power state of
      // a supported controller.
      {"select 01:00.0/44, power state", qorio::kIoctlSetPort, Select(kBus, 0x44), 0, kDone, 0, {}},
      {"write the power state D3", qorio::kIoctlSetPort, Port(0xCFC, 1, 3), 0, kDone, 0, {}},
      {"read the power state", qorio::kIoctlGetPort, Port(0xCFC, 1), 4, kDone, 4, Le32(3)},
      {"write the power state D0", qorio::kIoctlSetPort, Port(0xCFC, 1, 0), 0, kDone, 0, {}},
      {"write PM + 5", qorio::kIoctlSetPort, Port(0xCFD, 1, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"write the power state as a word",
       qorio::kIoctlSetPort,
       Port(0xCFC, 2, 0),
       0,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"select 01:00.0/04, command", qorio::kIoctlSetPort, Select(kBus, 0x04), 0, kDone, 0, {}},
      {"write the command register", qorio::kIoctlSetPort, Port(0xCFC, 1, 6), 0, kDone, 0, {}},
      {"write 0x05", qorio::kIoctlSetPort, Port(0xCFD, 1, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"write the command register as a word",
       qorio::kIoctlSetPort,
       Port(0xCFC, 2, 6),
       0,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"write the status register", qorio::kIoctlSetPort, Port(0xCFE, 1, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"select 01:00.0/0C, BIST", qorio::kIoctlSetPort, Select(kBus, 0x0C), 0, kDone, 0, {}},
      {"write BIST", qorio::kIoctlSetPort, Port(0xCFF, 1, 0x40), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"select 01:00.0/F0, version", qorio::kIoctlSetPort, Select(kBus, 0xF0), 0, kDone, 0, {}},
      {"write the version bytes", qorio::kIoctlSetPort, Port(0xCFC, 4, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"select 01:00.0/10, BAR0", qorio::kIoctlSetPort, Select(kBus, 0x10), 0, kDone, 0, {}},
      {"write BAR0", qorio::kIoctlSetPort, Port(0xCFC, 4, 0x1000), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"select 02:00.0/04, unsupported controller",
       qorio::kIoctlSetPort,
       Select(QORIO_FAKE_UNSUPPORTED_BUS, 0x04),
       0,
       kDone,
       0,
       {}},
      {"write an unsupported controller",
       qorio::kIoctlSetPort,
       Port(0xCFC, 1, 0),
       0,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"select 00:00.0/04, host bridge", qorio::kIoctlSetPort, Select(0, 0x04), 0, kDone, 0, {}},
      {"write the host bridge", qorio::kIoctlSetPort, Port(0xCFC, 1, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      // Other ports and widths.
      {"read port 0x80", qorio::kIoctlGetPort, Port(0x80, 1), 4, ERROR_ACCESS_DENIED, 0, {}},
      {"write port 0xCF9", qorio::kIoctlSetPort, Port(0xCF9, 1, 6), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"write 0xCF8 one byte wide", qorio::kIoctlSetPort, Port(0xCF8, 1, 0), 0, ERROR_ACCESS_DENIED, 0, {}},
      {"read 3 bytes wide", qorio::kIoctlGetPort, Port(0xCFC, 3), 4, ERROR_ACCESS_DENIED, 0, {}},
      {"read past 0xCFF", qorio::kIoctlGetPort, Port(0xCFF, 2), 4, ERROR_ACCESS_DENIED, 0, {}},
      {"port read, 2-byte output", qorio::kIoctlGetPort, Port(0xCFC, 1), 2, ERROR_INVALID_PARAMETER, 0, {}},
      {"port read, short record",
       qorio::kIoctlGetPort,
       Resized(Port(0xCFC, 1), 23),
       4,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      {"port write, output", qorio::kIoctlSetPort, Select(kBus, 0), 4, ERROR_INVALID_PARAMETER, 0, {}},
      // Maps: the SPI window page of the supported controller only.
      {"map BAR0's first page",
       qorio::kIoctlMap,
       Mem(QORIO_FAKE_BAR0, 0x1000),
       4,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"map low memory", qorio::kIoctlMap, Mem(0x1000, 0x1000), 4, ERROR_ACCESS_DENIED, 0, {}},
      {"map past BAR0",
       qorio::kIoctlMap,
       Mem(QORIO_FAKE_BAR0 + 0x2000, 0x1000),
       4,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"map below BAR0",
       qorio::kIoctlMap,
       Mem(QORIO_FAKE_BAR0 - 0x1000, 0x1000),
       4,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"map an unsupported controller's BAR0",
       qorio::kIoctlMap,
       Mem(QORIO_FAKE_UNSUPPORTED_BAR0, 0x1000),
       4,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"map half a page in",
       qorio::kIoctlMap,
       Mem(kSpiWindow + 0x800, 0x1000),
       4,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"map, 8-byte reply", qorio::kIoctlMap, Mem(kSpiWindow, 0x1000), 8, ERROR_INVALID_PARAMETER, 0, {}},
      {"map, length 0x800", qorio::kIoctlMap, Mem(kSpiWindow, 0x800), 4, ERROR_INVALID_PARAMETER, 0, {}},
      {"map, short record",
       qorio::kIoctlMap,
       Resized(Mem(kSpiWindow, 0x1000), 8),
       4,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      // Reads and writes: 1 to 4 bytes inside a mapped window.
      {"request the grant", qorio::kIoctlWriteMem, Mem(window + 0xB06, 1, 1), 0, kDone, 1, {}},
      {"read the grant", qorio::kIoctlReadMem, Mem(window + 0xB06, 1), 1, kDone, 1, {0x03}},
      {"write the last dword", qorio::kIoctlWriteMem, Mem(window + 0xFFC, 4, 0x44332211), 0, kDone, 4, {}},
      {"read the last dword",
       qorio::kIoctlReadMem,
       Mem(window + 0xFFC, 4),
       4,
       kDone,
       4,
       {0x11, 0x22, 0x33, 0x44}},
      {"read the last byte", qorio::kIoctlReadMem, Mem(window + 0xFFF, 1), 1, kDone, 1, {0x44}},
      {"read across the end", qorio::kIoctlReadMem, Mem(window + 0xFFF, 4), 4, ERROR_ACCESS_DENIED, 0, {}},
      {"write across the end",
       qorio::kIoctlWriteMem,
       Mem(window + 0xFFE, 4, 0),
       0,
       ERROR_ACCESS_DENIED,
       0,
       {}},
      {"read past the window",
       qorio::kIoctlReadMem,
       Mem(window + 0x1000, 1),
       1,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      {"read 0 bytes", qorio::kIoctlReadMem, Mem(window, 0), 0, ERROR_INVALID_PARAMETER, 0, {}},
      {"read 5 bytes", qorio::kIoctlReadMem, Mem(window, 5), 5, ERROR_INVALID_PARAMETER, 0, {}},
      {"read, output unlike the count",
       qorio::kIoctlReadMem,
       Mem(window, 1),
       4,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      {"write, output", qorio::kIoctlWriteMem, Mem(window, 1, 0), 1, ERROR_INVALID_PARAMETER, 0, {}},
      {"read a physical address",
       qorio::kIoctlReadMem,
       Mem(kSpiWindow + 0xB06, 1),
       1,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      // A window whose controller stopped decoding memory answers nothing.
      {"select 01:00.0/04 again", qorio::kIoctlSetPort, Select(kBus, 0x04), 0, kDone, 0, {}},
      {"memory decoding off", qorio::kIoctlSetPort, Port(0xCFC, 1, 0x04), 0, kDone, 0, {}},
      {"read, decoding off", qorio::kIoctlReadMem, Mem(window + 0xB06, 1), 1, kWindowStale, 0, {}},
      {"write, decoding off", qorio::kIoctlWriteMem, Mem(window + 0xB06, 1, 1), 0, kWindowStale, 0, {}},
      {"map, decoding off", qorio::kIoctlMap, Mem(kSpiWindow, 0x1000), 4, ERROR_ACCESS_DENIED, 0, {}},
      {"memory decoding on", qorio::kIoctlSetPort, Port(0xCFC, 1, 0x06), 0, kDone, 0, {}},
      {"read, decoding on", qorio::kIoctlReadMem, Mem(window + 0xB06, 1), 1, kDone, 1, {0x03}},
      // Unmaps: only the token itself, once.
      {"unmap inside the window",
       qorio::kIoctlUnmap,
       Mem(window + 4, 0x1000),
       0,
       ERROR_INVALID_PARAMETER,
       0,
       {}},
      {"unmap, length 4", qorio::kIoctlUnmap, Mem(window, 4), 0, ERROR_INVALID_PARAMETER, 0, {}},
      {"unmap", qorio::kIoctlUnmap, Mem(window, 0x1000), 0, kDone, 0, {}},
      {"read after unmap", qorio::kIoctlReadMem, Mem(window + 0xB06, 1), 1, ERROR_INVALID_PARAMETER, 0, {}},
      {"unmap again", qorio::kIoctlUnmap, Mem(window, 0x1000), 0, ERROR_INVALID_PARAMETER, 0, {}},
      // Codes the driver does not know.
      {"function 0x804", QORIO_CONTROL_CODE(0x804u), Level(0), 0, ERROR_INVALID_FUNCTION, 0, {}},
      {"another device type", 0x00222000u, Level(0), 0, ERROR_INVALID_FUNCTION, 0, {}},
  };
}

class QorIORequests : public TestDriverFixture {};

TEST_F(QorIORequests, EveryRequestAnswersWithItsByteCountAndEveryRefusalFails) {
  Load();
  // The table needs one live window before its first row runs. A refused map comes back as token
  // 0.
  const uint32_t window = MapMem(kSpiWindow);
  ASSERT_NE(window, 0u);
  DeviceIoEnd& device = *TheDriverConnection().device;
  for (const Row& row : RequestTable(window)) {
    SCOPED_TRACE(row.what);
    // Filled with 0xEE so that output the driver did not write cannot match the expected bytes.
    std::vector<uint8_t> output(row.outputSize, 0xEE);
    // Cleared so that a failure which sets no code reads as 0 and does not carry over the previous
    // row's code.
    SetLastError(0);
    const DeviceIoReply reply = device.DeviceIoControl(row.code, row.input, output);
    const DWORD error = reply.succeeded ? kDone : GetLastError();
    EXPECT_EQ(error, row.error);
    // Byte counts and output are checked only when the call succeeded as the row expects. A wrong
    // outcome has already been reported above.
    if (reply.succeeded && row.error == kDone) {
      EXPECT_EQ(reply.bytesReturned, row.returned);
      if (!row.output.empty()) {
        EXPECT_EQ(output, row.output);
      }
    }
  }
}

// A handle holds sixteen windows at most: the seventeenth map is refused
// until one is unmapped.
TEST_F(QorIORequests, AHandleHoldsSixteenWindowsAtMost) {
  Load();
  std::vector<uint32_t> windows;
  // Sixteen maps of the same physical page each take a slot of their own.
  for (int i = 0; i < 16; ++i) {
    windows.push_back(MapMem(kSpiWindow));
    ASSERT_NE(windows.back(), 0u) << "window " << i + 1;
  }
  DeviceIoEnd& device = *TheDriverConnection().device;
  std::vector<uint8_t> output(4);
  SetLastError(0);
  EXPECT_FALSE(device.DeviceIoControl(qorio::kIoctlMap, Mem(kSpiWindow, 0x1000), output).succeeded);
  // A full table is refused with its own code, unlike any refusal in the request table.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
  // Freeing any one slot, here the fourth, lets the next map in.
  UnmapMem(windows[3]);
  EXPECT_NE(MapMem(kSpiWindow), 0u);
}

// The program's hardware operations on top of those requests, with the
// client's own success rules (the 4-byte map reply of a 32-bit system, the
// byte counts of memory requests and of the debug level).
TEST_F(QorIORequests, TheProgramsHardwareOperationsReachTheFakeController) {
  Load();
  // The client returns 0 when the debug level request succeeds with its 4-byte count.
  EXPECT_EQ(SET_DEBUG_LEVEL(1), 0);
  // Offsets 2 and 3 hold the device ID, low byte first.
  EXPECT_EQ(PciReadConfigByte(kBus, 0, 0, 2), QORIO_FAKE_CONTROLLER_DEVICE_ID & 0xFF);
  EXPECT_EQ(PciReadConfigByte(kBus, 0, 0, 3), QORIO_FAKE_CONTROLLER_DEVICE_ID >> 8);
  EXPECT_EQ(PciReadConfigByte(5, 0, 0, 0), 0xFF) << "an absent function";
  // The power state at 0x44 is one of the two writable bytes. It is set back to D0 afterwards, so
  // later steps see the controller as it started.
  EXPECT_TRUE(PciWriteConfigByte(kBus, 0, 0, 0x44, 3));
  EXPECT_EQ(PciReadConfigByte(kBus, 0, 0, 0x44), 3);
  EXPECT_TRUE(PciWriteConfigByte(kBus, 0, 0, 0x44, 0));

  // Low memory lies outside the SPI window page, so the map is refused and returns token 0.
  EXPECT_EQ(MapMem(0x1000), 0u);
  const uint32_t window = MapMem(kSpiWindow);
  ASSERT_NE(window, 0u);
  const std::array<uint8_t, 1> request{1};
  // After the grant is requested with 1, the fake controller's grant byte reads 0x03, as in the
  // table.
  EXPECT_EQ(WriteMem(window + 0xB06, 1, request.data()), 0);
  std::array<uint8_t, 4> read{};
  EXPECT_EQ(ReadMem(window + 0xB06, 1, read.data()), 0);
  EXPECT_EQ(read[0], 0x03);
  // Prefilled so the check below can tell that a refused read zeroes the caller's buffer.
  read.fill(0xEE);
  // 0xFFE plus 4 bytes runs 2 bytes past the window end. The client reports this as -2, the same
  // result it gives below for an unmapped token.
  EXPECT_EQ(ReadMem(window + 0xFFE, 4, read.data()), -2);
  EXPECT_EQ(read, (std::array<uint8_t, 4>{})) << "a failed read leaves zeros";
  // After the unmap the token names no window, so reads and writes both fail the same way.
  UnmapMem(window);
  EXPECT_EQ(ReadMem(window + 0xB06, 1, read.data()), -2);
  EXPECT_EQ(WriteMem(window + 0xB06, 1, request.data()), -2);
}

}  // namespace
}  // namespace tamsel
