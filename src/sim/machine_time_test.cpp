// The simulated machine's modeled time: the station's line, the controllers'
// own lines of a parallel run, what each request is charged to, and what the
// boards of a parallel run share: the configuration mechanism, the host's
// processors and each driver session.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/raw_requests.h"
#include "sim/machine.h"
#include "sim/spi_nor_chip.h"

namespace tamsel::sim {
namespace {

constexpr uint32_t kBarA = 0xFE000000;
constexpr uint32_t kBarB = 0xFE100000;
constexpr uint32_t kControl = 0xB04;
constexpr uint32_t kData = 0xB00;
constexpr uint32_t kPlainRegister = 0xB20;
// Configuration addresses of A's and B's functions (register 0).
constexpr uint32_t kConfigA = 0x80030000;
constexpr uint32_t kConfigB = 0x80040000;

// Two controllers with W25X40CL chips, A at 03:00.0 and B at 04:00.0, and a
// host bridge at 00:00.0; each board's window is mapped.
class TwoBoards : public ::testing::Test {
 protected:
  // Each board's requests go through a session of its own, or both through one.
  void Build(LatencyModel latency = {}, uint32_t cpus = 4, bool sessionEach = true) {
    MachineDescription description;
    description.latency = latency;
    description.host.cpus = cpus;
    for (const auto& [bus, bar] : {std::pair<uint8_t, uint32_t>{3, kBarA}, {4, kBarB}}) {
      ControllerDescription controller;
      controller.location = {bus, 0, 0};
      controller.bar0 = bar;
      description.controllers.push_back(controller);
    }
    DeviceDescription bridge;
    bridge.location = {0, 0, 0};
    bridge.vendorId = 0x8086;
    description.devices.push_back(bridge);
    std::vector<std::unique_ptr<FlashStorage>> storages;
    storages.push_back(std::make_unique<MemoryFlashStorage>(512 * 1024));
    storages.push_back(std::make_unique<MemoryFlashStorage>(512 * 1024));
    sessionA_.reset();
    sessionB_.reset();
    machine_ = std::make_unique<Machine>(std::move(description), std::move(storages), MakeSpiNorChip);
    requests_ = std::make_unique<RawRequests>(*machine_);
    sessionA_ = machine_->OpenSession();
    sessionB_ = sessionEach ? machine_->OpenSession() : nullptr;
    ASSERT_NE(sessionA_, nullptr);
    a_ = std::make_unique<RawRequests>(*sessionA_);
    b_ = std::make_unique<RawRequests>(sessionEach ? *sessionB_ : *sessionA_);
    windowA_ = a_->Map(kBarA + 0x1000);
    windowB_ = b_->Map(kBarB + 0x1000);
    ASSERT_NE(windowA_, 0u);
    ASSERT_NE(windowB_, 0u);
  }
  void SetUp() override { Build(); }
  void TearDown() override {
    sessionA_.reset();
    sessionB_.reset();
  }

  // The board's requests: A's or B's session.
  RawRequests& Of(uint32_t window) { return window == windowA_ ? *a_ : *b_; }
  void ReadRegisters(uint32_t window, int count) {
    for (int i = 0; i < count; ++i) Of(window).ReadRegister(window + kPlainRegister);
  }
  // Configuration reads of the board's function: an address write and a data read each.
  void ReadConfig(uint32_t window, int count) {
    ReadConfig(Of(window), window == windowA_ ? kConfigA : kConfigB, count);
  }
  static void ReadConfig(RawRequests& requests, uint32_t address, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(requests.ConfigRead(address, 0xCFC, 4, value));
  }
  // Starts a transfer and waits until it is done.
  void Transfer(uint32_t window, uint8_t control) {
    Of(window).WriteRegister(window + kControl, control);
    while ((Of(window).ReadRegister(window + kControl) & 0x20) != 0) {
    }
  }
  // One SPI command of the opcode alone, chip selected around it.
  void Command(uint32_t window, uint8_t opcode) {
    Of(window).WriteRegister(window + kControl, 0x00);
    Of(window).WriteRegister(window + kData, opcode);
    Transfer(window, 0x29);  // start, write, one byte
    Of(window).WriteRegister(window + kControl, 0x10);
  }
  uint8_t Status(uint32_t window) {
    Of(window).WriteRegister(window + kControl, 0x00);
    Of(window).WriteRegister(window + kData, 0x05);
    Transfer(window, 0x29);
    Transfer(window, 0x21);  // start, read, one byte
    const uint8_t status = Of(window).ReadRegister(window + kData);
    Of(window).WriteRegister(window + kControl, 0x10);
    return status;
  }

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<RawRequests> requests_;  // the machine's own session: the station's requests
  std::unique_ptr<DeviceIoEnd> sessionA_;
  std::unique_ptr<DeviceIoEnd> sessionB_;
  std::unique_ptr<RawRequests> a_;
  std::unique_ptr<RawRequests> b_;
  uint32_t windowA_ = 0;
  uint32_t windowB_ = 0;
};

TEST_F(TwoBoards, WorkOnOneBoardAfterAnotherAddsUpOnTheStationsLine) {
  const uint64_t start = machine_->StationNowNs();
  ReadRegisters(windowA_, 3);
  EXPECT_EQ(machine_->ControllerNowNs(0), start + 3000);
  ReadRegisters(windowB_, 2);
  EXPECT_EQ(machine_->StationNowNs(), start + 5000);
  EXPECT_EQ(machine_->ControllerNowNs(0), start + 5000) << "a board on the station's line reads its time";
  EXPECT_EQ(machine_->ControllerNowNs(1), start + 5000);
  EXPECT_EQ(machine_->Accounting(0).lastEndNs, start + 3000);
  EXPECT_EQ(machine_->Accounting(1).lastEndNs, start + 5000);
}

TEST_F(TwoBoards, BoardsOnLinesOfTheirOwnOverlapAndTheStationShowsTheSpan) {
  const uint64_t start = machine_->StationNowNs();
  machine_->BeginOwnLine(0, start);
  machine_->BeginOwnLine(1, start);
  ReadRegisters(windowA_, 5);
  ReadRegisters(windowB_, 2);
  EXPECT_EQ(machine_->ControllerNowNs(0), start + 5000);
  EXPECT_EQ(machine_->ControllerNowNs(1), start + 2000);
  EXPECT_EQ(machine_->StationNowNs(), start) << "nothing ran on the station's line";

  EXPECT_EQ(machine_->EndOwnLine(1), start + 2000);
  EXPECT_EQ(machine_->StationNowNs(), start + 2000);
  EXPECT_EQ(machine_->EndOwnLine(0), start + 5000);
  EXPECT_EQ(machine_->StationNowNs(), start + 5000);
  EXPECT_EQ(machine_->EndOwnLine(1), start + 2000) << "ending again changes nothing";
  EXPECT_EQ(machine_->StationNowNs(), start + 5000);
}

TEST_F(TwoBoards, AWorkersNextBoardStartsWhereItsLastLineEnded) {
  const uint64_t start = machine_->StationNowNs();
  machine_->BeginOwnLine(0, start);
  ReadRegisters(windowA_, 4);
  const uint64_t end = machine_->EndOwnLine(0);
  machine_->BeginOwnLine(1, end);
  EXPECT_EQ(machine_->ControllerNowNs(1), start + 4000);
  ReadRegisters(windowB_, 1);
  EXPECT_EQ(machine_->EndOwnLine(1), start + 5000);
  EXPECT_EQ(machine_->StationNowNs(), start + 5000);

  ReadRegisters(windowA_, 1);
  EXPECT_EQ(machine_->ControllerNowNs(0), start + 6000) << "back on the station's line, where it stands";
}

// A chip erase (1 s) on A, then 1.1 s of requests on B, then A's status:
// on lines of their own B's time does not pass for A's chip; on the
// station's line it does.
struct BusyChipCase {
  const char* name;
  bool ownLines;
  bool stillBusy;
};

class TwoBoardsBusyChip : public TwoBoards, public ::testing::WithParamInterface<BusyChipCase> {};

TEST_P(TwoBoardsBusyChip, AChipsBusyTimePassesOnItsBoardsLine) {
  LatencyModel slowReads;
  slowReads.memoryReadNs = 100'000'000;
  Build(slowReads);
  const uint64_t start = machine_->StationNowNs();
  if (GetParam().ownLines) {
    machine_->BeginOwnLine(0, start);
    machine_->BeginOwnLine(1, start);
  }
  Command(windowA_, 0x06);  // write enable
  Command(windowA_, 0xC7);  // chip erase
  ReadRegisters(windowB_, 11);
  EXPECT_EQ(Status(windowA_) & kStatusWip, GetParam().stillBusy ? kStatusWip : 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, TwoBoardsBusyChip,
                         ::testing::Values(BusyChipCase{"OwnLines", true, true},
                                           BusyChipCase{"StationsLine", false, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TwoBoards, EachRequestIsChargedToTheControllerItReachesOrToTheStation) {
  const ControllerAccounting a0 = machine_->Accounting(0);
  const ControllerAccounting b0 = machine_->Accounting(1);
  const uint64_t all0 = machine_->RequestCount();
  uint32_t value = 0;
  ASSERT_TRUE(requests_->ConfigRead(0x80030000, 0xCFC, 4, value));  // A's function: 2 requests
  ReadRegisters(windowA_, 1);
  a_->WriteRegister(windowA_ + kPlainRegister, 1);
  ASSERT_TRUE(requests_->ConfigRead(0x80000000, 0xCFC, 4, value));  // the bridge: the station's
  ASSERT_TRUE(requests_->ConfigRead(0x80050000, 0xCFC, 4, value));  // nothing there: the station's
  ASSERT_FALSE(requests_->Mem(qorio::kIoctlReadMem, 0x1000, 1, 0, {}).succeeded);  // refused: the station's

  const ControllerAccounting a = machine_->Accounting(0);
  EXPECT_EQ(a.requests - a0.requests, 4u);
  EXPECT_EQ(a.configRequests - a0.configRequests, 2u);
  EXPECT_EQ(a.memoryRequests - a0.memoryRequests, 2u);
  EXPECT_EQ(a.registers.reads - a0.registers.reads, 1u);
  EXPECT_EQ(a.registers.writes - a0.registers.writes, 1u);
  EXPECT_EQ(a.busyNs - a0.busyNs, 2000u + 1000u + 250u);
  EXPECT_EQ(machine_->Accounting(1).requests, b0.requests);
  EXPECT_EQ(machine_->RequestCount() - all0, 9u);
}

// Five reads on each of two boards on lines of their own from one start, A's
// made first in real time: what the boards share decides where the lines
// end and what they waited for. A line's time is its requests' latencies
// and its waits.
struct SharingCase {
  const char* name;
  bool sessionEach;
  uint32_t cpus;
  bool configuration;  // configuration reads (two port requests each) or register reads
  uint64_t aEndNs;
  uint64_t bEndNs;
  uint64_t RequestWaits::*waited;  // what they waited for
  uint64_t aWaitedNs;
  uint64_t bWaitedNs;
};

class TwoBoardsSharing : public TwoBoards, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(TwoBoardsSharing, WhatTheBoardsShareMakesTheLaterWait) {
  const SharingCase& c = GetParam();
  Build({}, c.cpus, c.sessionEach);
  const uint64_t start = machine_->StationNowNs();
  const uint64_t bBusyBefore = machine_->Accounting(1).busyNs;
  machine_->BeginOwnLine(0, start);
  machine_->BeginOwnLine(1, start);
  for (const uint32_t window : {windowA_, windowB_}) {
    if (c.configuration) {
      ReadConfig(window, 5);
    } else {
      ReadRegisters(window, 5);
    }
  }
  const ControllerAccounting a = machine_->Accounting(0);
  const ControllerAccounting b = machine_->Accounting(1);
  EXPECT_EQ(a.lastEndNs, start + c.aEndNs);
  EXPECT_EQ(b.lastEndNs, start + c.bEndNs);
  EXPECT_EQ(a.waits.*c.waited, c.aWaitedNs);
  EXPECT_EQ(b.waits.*c.waited, c.bWaitedNs);
  EXPECT_EQ(b.lastEndNs - start,
            b.busyNs - bBusyBefore + b.waits.mechanismNs + b.waits.sessionNs + b.waits.processorNs);
  machine_->EndOwnLine(0);
  machine_->EndOwnLine(1);
  EXPECT_EQ(machine_->StationNowNs(), start + std::max(c.aEndNs, c.bEndNs));
}

INSTANTIATE_TEST_SUITE_P(Shared, TwoBoardsSharing,
                         ::testing::Values(SharingCase{"OneSessionServesOneRequestAtATime", false, 4, false,
                                                       5000, 10000, &RequestWaits::sessionNs, 0, 5000},
                                           SharingCase{"SessionsOfTheirOwnOverlap", true, 4, false, 5000,
                                                       5000, &RequestWaits::sessionNs, 0, 0},
                                           SharingCase{"OneProcessorIsSharedEvenly", true, 1, false, 10000,
                                                       10000, &RequestWaits::processorNs, 5000, 5000},
                                           SharingCase{"TheConfigurationMechanismIsOneForTheMachine", true, 4,
                                                       true, 10000, 20000, &RequestWaits::mechanismNs, 0,
                                                       10000}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The schedule follows modeled time, not the order the host ran the threads
// in: A's configuration reads, made first, lie 10 us after the start; B's,
// made after them but ready from the start, take the mechanism before them.
TEST_F(TwoBoards, ARequestReadyEarlierTakesWhatALaterOneLeftFree) {
  const uint64_t start = machine_->StationNowNs();
  machine_->BeginOwnLine(0, start + 10000);
  machine_->BeginOwnLine(1, start);
  ReadConfig(windowA_, 5);
  ReadConfig(windowB_, 5);
  EXPECT_EQ(machine_->Accounting(0).lastEndNs, start + 20000);
  EXPECT_EQ(machine_->Accounting(1).lastEndNs, start + 10000);
  EXPECT_EQ(machine_->Accounting(1).waits.mechanismNs, 0u);
}

// A session that makes its first request only after another board's line
// has used the mechanism (a worker thread the host started late) still finds
// it taken: the boards' configuration reads follow one another.
TEST_F(TwoBoards, ASessionThatComesLateFindsTheMechanismTaken) {
  sessionB_.reset();  // B's board is worked on through a session opened later
  const uint64_t start = machine_->StationNowNs();
  machine_->BeginOwnLine(0, start);
  machine_->BeginOwnLine(1, start);
  ReadConfig(windowA_, 5);
  const std::unique_ptr<DeviceIoEnd> late = machine_->OpenSession();
  ASSERT_NE(late, nullptr);
  RawRequests lateRequests(*late);
  ReadConfig(lateRequests, kConfigB, 5);
  EXPECT_EQ(machine_->Accounting(0).lastEndNs, start + 10000);
  EXPECT_EQ(machine_->Accounting(1).lastEndNs, start + 20000);
  EXPECT_EQ(machine_->Accounting(1).waits.mechanismNs, 10000u);
}

}  // namespace
}  // namespace tamsel::sim
