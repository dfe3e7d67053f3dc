// The simulated machine answering requests from several threads at once:
// each board's answers stay its own, every request is counted once, and the
// machine holds together even when two threads work on one controller.
// Work from several threads at once runs on lines of their own (see
// machine.h). Meant for the ThreadSanitizer build as much as for the plain one.
#include <gtest/gtest.h>

#include <thread>

#include "platform/raw_requests.h"
#include "sim/machine.h"
#include "sim/spi_nor_chip.h"

namespace tamsel::sim {
namespace {

constexpr std::size_t kBoards = 4;
constexpr int kRounds = 2000;
constexpr int kRemapEvery = 500;
constexpr uint32_t kPlainRegister = 0xB20;

uint32_t Bar(std::size_t board) {
  return 0xFE000000u + static_cast<uint32_t>(board) * 0x100000u;
}

// Configuration address of a board's function (bus 3 + board) at `offset`.
uint32_t ConfigAddress(std::size_t board, uint32_t offset) {
  return 0x80000000u | static_cast<uint32_t>(3 + board) << 16 | offset;
}

class MachineUnderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    MachineDescription description;
    std::vector<std::unique_ptr<FlashStorage>> storages;
    for (std::size_t board = 0; board < kBoards; ++board) {
      ControllerDescription controller;
      controller.location = {static_cast<uint8_t>(3 + board), 0, 0};
      controller.deviceId = static_cast<uint16_t>(0x5840 + board);
      controller.bar0 = Bar(board);
      description.controllers.push_back(controller);
      storages.push_back(std::make_unique<MemoryFlashStorage>(512 * 1024));
    }
    DeviceDescription bridge;
    bridge.location = {0, 0, 0};
    bridge.vendorId = 0x8086;
    description.devices.push_back(bridge);
    machine_ = std::make_unique<Machine>(std::move(description), std::move(storages), MakeSpiNorChip);
  }

  // A configuration read in the session's own latch.
  static uint32_t ConfigRead(RawRequests& requests, uint32_t address) {
    uint32_t value = 0;
    EXPECT_TRUE(requests.ConfigRead(address, 0xCFC, 4, value));
    return value;
  }

  std::unique_ptr<Machine> machine_;
};

// One worker per board, each on a line of its own through a session of its
// own: its configuration reads, its register writes read back, its window
// unmapped and mapped again; meanwhile the station's requests through the
// machine's own session.
TEST_F(MachineUnderThreads, EachBoardsAnswersStayItsOwnAndEveryRequestIsCountedOnce) {
  const uint64_t start = machine_->StationNowNs();
  std::vector<int> mismatches(kBoards, 0);
  std::vector<std::thread> workers;
  for (std::size_t board = 0; board < kBoards; ++board) {
    workers.emplace_back([this, board, start, &mismatches] {
      const std::unique_ptr<DeviceIoEnd> session = machine_->OpenSession();
      RawRequests requests(*session);
      machine_->BeginOwnLine(board, start);
      uint32_t window = requests.Map(Bar(board) + 0x1000);
      for (int round = 1; round <= kRounds; ++round) {
        const uint32_t ids = ConfigRead(requests, ConfigAddress(board, 0));
        mismatches[board] += ids != (0x1E9Cu | (0x5840u + board) << 16) ? 1 : 0;
        const auto value = static_cast<uint8_t>(static_cast<std::size_t>(round) * 7 + board);
        requests.WriteRegister(window + kPlainRegister, value);
        mismatches[board] += requests.ReadRegister(window + kPlainRegister) != value ? 1 : 0;
        if (round % kRemapEvery == 0) {
          requests.Mem(qorio::kIoctlUnmap, window, 0x1000, 0, {});
          window = requests.Map(Bar(board) + 0x1000);
        }
      }
      machine_->EndOwnLine(board);
    });
  }
  // Meanwhile the station's own requests: the host bridge's configuration.
  int bridgeMismatches = 0;
  RawRequests station(*machine_);
  for (int round = 0; round < kRounds; ++round) {
    bridgeMismatches += (ConfigRead(station, 0x80000000u) & 0xFFFF) != 0x8086 ? 1 : 0;
  }
  for (std::thread& worker : workers) worker.join();

  EXPECT_EQ(bridgeMismatches, 0);
  constexpr uint64_t kPerBoard = 1 + kRounds * 4 + (kRounds / kRemapEvery) * 2;
  for (std::size_t board = 0; board < kBoards; ++board) {
    EXPECT_EQ(mismatches[board], 0) << "board " << board;
    const ControllerAccounting accounting = machine_->Accounting(board);
    EXPECT_EQ(accounting.requests, kPerBoard) << "board " << board;
    EXPECT_EQ(accounting.registers.reads, uint64_t{kRounds}) << "board " << board;
    EXPECT_EQ(accounting.registers.writes, uint64_t{kRounds}) << "board " << board;
  }
  EXPECT_EQ(machine_->RequestCount(), kBoards * kPerBoard + uint64_t{kRounds} * 2);
  EXPECT_EQ(machine_->OpenMappings(), 0u) << "a session's windows go when it closes";
  // Each board's line is its requests' latencies and what they waited for.
  // The mechanism served one configuration request at a time: the boards'
  // fit into the station's time one after another. (How they and the
  // bridge's were ordered depends on when they came in real time, so only
  // that is bounded.)
  uint64_t configNs = 0;
  for (std::size_t board = 0; board < kBoards; ++board) {
    const ControllerAccounting a = machine_->Accounting(board);
    EXPECT_EQ(a.lastEndNs - start, a.busyNs + a.waits.mechanismNs + a.waits.sessionNs + a.waits.processorNs)
        << "board " << board;
    configNs += a.configRequests * machine_->Description().latency.portAccessNs;
  }
  EXPECT_GE(machine_->StationNowNs() - start, configNs);
}

// Two threads on one controller at once is no way to drive a board, but the
// machine must come through it whole: nothing lost, nothing torn.
TEST_F(MachineUnderThreads, TwoThreadsOnOneControllerLoseNoRequest) {
  RawRequests setup(*machine_);
  const uint32_t window = setup.Map(Bar(0) + 0x1000);
  const uint64_t before = machine_->Accounting(0).requests;
  machine_->BeginOwnLine(0, machine_->StationNowNs());
  auto hammer = [this, window] {
    RawRequests requests(*machine_);
    for (int round = 0; round < kRounds; ++round) {
      requests.WriteRegister(window + kPlainRegister, static_cast<uint8_t>(round));
      requests.ReadRegister(window + 0xB04);
    }
  };
  std::thread first(hammer);
  std::thread second(hammer);
  first.join();
  second.join();
  machine_->EndOwnLine(0);
  const ControllerAccounting accounting = machine_->Accounting(0);
  EXPECT_EQ(accounting.requests - before, 4 * uint64_t{kRounds});
  EXPECT_EQ(accounting.registers.writes, 2 * uint64_t{kRounds});
}

}  // namespace
}  // namespace tamsel::sim
