// The Linux driver answering requests from several threads at once, over a
// fake sysfs tree: each worker's configuration reads, register writes and
// window maps stay its own while the others run, whether the workers share
// one session (and keep each address write and its data access together
// under a lock, as the client does) or each has a session of its own (whose
// latch pairs them without a lock). Meant for the ThreadSanitizer build as
// much as for the plain one.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/fake_sysfs_tree.h"
#include "platform/linux_pci_driver.h"
#include "platform/raw_requests.h"

namespace tamsel {
namespace {

constexpr int kControllers = 4;
constexpr int kRounds = 300;
constexpr int kRemapEvery = 50;

uint32_t Bar(int controller) {
  return 0xFE000000u + static_cast<uint32_t>(controller) * 0x100000u;
}

class LinuxPciDriverUnderThreads : public ::testing::TestWithParam<bool> {};

TEST_P(LinuxPciDriverUnderThreads, EachWorkersRequestsStayItsOwn) {
  const bool ownSessions = GetParam();
  FakeSysfsTree tree;
  for (int c = 0; c < kControllers; ++c) {
    char name[32];
    std::snprintf(name, sizeof name, "0000:%02x:00.0", 3 + c);
    tree.Add({name, 0x1E9C, static_cast<uint16_t>(0x5844 + (c % 3)), Bar(c), true});
  }
  tree.Add({"0000:00:00.0", 0x8086, 0x1237, 0});
  const auto driver = MakeLinuxPciDriver(tree.root().string());
  std::string error;
  ASSERT_TRUE(driver->Start(error)) << error;

  const std::unique_ptr<DeviceIoEnd> shared = driver->OpenSession();
  ASSERT_NE(shared, nullptr);
  std::mutex configAccess;  // keeps an address write and its data access together in a shared session
  auto configRead = [&](RawRequests& requests, uint32_t address) {
    std::unique_lock<std::mutex> access(configAccess, std::defer_lock);
    if (!ownSessions) access.lock();
    uint32_t value = 0;
    EXPECT_TRUE(requests.ConfigRead(address, 0xCFC, 4, value));
    return value;
  };
  std::vector<int> mismatches(kControllers, 0);
  std::vector<std::thread> workers;
  workers.reserve(kControllers);
  for (int c = 0; c < kControllers; ++c) {
    workers.emplace_back([&, c] {
      const std::unique_ptr<DeviceIoEnd> own = ownSessions ? driver->OpenSession() : nullptr;
      RawRequests requests(own != nullptr ? *own : *shared);
      const uint32_t function = 0x80000000u | static_cast<uint32_t>(3 + c) << 16;
      const uint32_t ids = 0x1E9Cu | static_cast<uint32_t>(0x5844 + (c % 3)) << 16;
      uint32_t window = requests.Map(Bar(c) + 0x1000);
      for (int round = 1; round <= kRounds; ++round) {
        mismatches[c] += configRead(requests, function) != ids ? 1 : 0;
        const auto value = static_cast<uint8_t>(round + 16 * c);
        requests.WriteRegister(window + 0xB20, value);
        mismatches[c] += requests.ReadRegister(window + 0xB20) != value ? 1 : 0;
        if (round % kRemapEvery == 0) {
          EXPECT_TRUE(requests.Mem(qorio::kIoctlUnmap, window, 0x1000, 0, {}).succeeded);
          window = requests.Map(Bar(c) + 0x1000);
        }
      }
      requests.Mem(qorio::kIoctlUnmap, window, 0x1000, 0, {});
    });
  }
  RawRequests station(*shared);
  int bridgeMismatches = 0;
  for (int round = 0; round < kRounds; ++round) {
    bridgeMismatches += configRead(station, 0x80000000u) != 0x12378086u ? 1 : 0;
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(bridgeMismatches, 0);
  for (int c = 0; c < kControllers; ++c) EXPECT_EQ(mismatches[c], 0) << "controller " << c;
}

INSTANTIATE_TEST_SUITE_P(Sessions, LinuxPciDriverUnderThreads, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "EachItsOwn" : "OneShared"; });

}  // namespace
}  // namespace tamsel
