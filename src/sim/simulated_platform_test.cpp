#include "sim/simulated_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "sim/test_machine.h"

namespace tamsel::sim {
namespace {

// A station with host.threads 1 lets one thread run besides the program's
// first: a second start fails as at a process limit, and once the first
// has ended another may start.
TEST(SimulatedStation, StartsNoMoreThreadsAtOnceThanItsLimit) {
  TestMachine machine(R"({ "controllers": [ { "location": "03:00.0" } ], "host": { "threads": 1 } })");
  ASSERT_EQ(machine.error(), "");
  std::atomic<bool> release{false};
  std::thread first = machine.platform().StartThread([&release] {
    while (!release.load()) std::this_thread::yield();
  });
  try {
    machine.platform().StartThread([] {}).join();
    ADD_FAILURE() << "a second thread started";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again);
    EXPECT_NE(std::string(error.what()).find("host.threads"), std::string::npos) << error.what();
  }
  release.store(true);
  first.join();
  bool ran = false;
  machine.platform().StartThread([&ran] { ran = true; }).join();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tamsel::sim
