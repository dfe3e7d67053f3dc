/*
 * Checks that a lock name taken once refuses a second taker until the first releases it, and that
 * two machine directories get different names and so separate locks. The second taker runs on its
 * own thread, the way another process would try.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

// What another taker (another thread, as another process would) gets.
InstanceLockAttempt TakeElsewhere(const std::string& name) {
  InstanceLockAttempt attempt;
  // The thread is joined before returning, so the captured references to attempt and name are
  // still alive while it runs.
  std::thread([&attempt, &name] { attempt = TryLockInstance(name); }).join();
  return attempt;
}

TEST(InstanceLock, SecondTakerIsRefusedUntilTheFirstLetsGo) {
  const ScratchDirectory directory;
  const std::string name = MachineDirectoryLockName(directory.dir());
  InstanceLockAttempt first = TryLockInstance(name);
  ASSERT_TRUE(first.lock) << first.error;
  const InstanceLockAttempt second = TakeElsewhere(name);
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.heldElsewhere);
  // Releasing the lock object gives up the lock, so the next taker succeeds.
  first.lock.reset();
  InstanceLockAttempt third = TakeElsewhere(name);
  EXPECT_TRUE(third.lock) << third.error;
}

TEST(InstanceLock, EachMachineDirectoryHasItsOwnLock) {
  const ScratchDirectory one;
  const ScratchDirectory other;
  ASSERT_NE(MachineDirectoryLockName(one.dir()), MachineDirectoryLockName(other.dir()));
  const InstanceLockAttempt first = TryLockInstance(MachineDirectoryLockName(one.dir()));
  ASSERT_TRUE(first.lock) << first.error;
  const InstanceLockAttempt second = TakeElsewhere(MachineDirectoryLockName(other.dir()));
  EXPECT_TRUE(second.lock) << second.error;
}

}  // namespace
}  // namespace tamsel
