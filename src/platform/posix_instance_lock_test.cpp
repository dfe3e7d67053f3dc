#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/instance_lock.h"
#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// One process may hold a lock file once: a second descriptor is refused too.
TEST(PosixInstanceLock, SecondDescriptorInTheSameProcessIsRefused) {
  const ScratchDirectory directory;
  const std::string name = directory.Path(".tamselwin.lock");
  const InstanceLockAttempt first = TryLockInstance(name);
  ASSERT_TRUE(first.lock) << first.error;
  const InstanceLockAttempt second = TryLockInstance(name);
  EXPECT_FALSE(second.lock);
  EXPECT_TRUE(second.heldElsewhere);
}

TEST(PosixInstanceLock, TheMachinesLockIsAFileInItsDirectory) {
  EXPECT_EQ(MachineDirectoryLockName("/machines/line 3"), "/machines/line 3/.tamselwin.lock");
}

// The lock file is only ever held: what is in it stays, and it is never
// reached through a link.
TEST(PosixInstanceLock, LockFileIsNeverEmptiedNorFollowed) {
  const ScratchDirectory directory;
  std::ofstream(directory.Path("held")) << "kept";
  EXPECT_TRUE(TryLockInstance(directory.Path("held")).lock);
  EXPECT_EQ(directory.Read("held"), "kept");

  std::ofstream(directory.Path("target")) << "target";
  fs::create_symlink(directory.Path("target"), directory.Path("link"));
  const InstanceLockAttempt link = TryLockInstance(directory.Path("link"));
  EXPECT_FALSE(link.lock);
  EXPECT_FALSE(link.heldElsewhere);
  EXPECT_NE(link.error, 0);

  const InstanceLockAttempt missing = TryLockInstance(directory.Path("no/such/dir/lock"));
  EXPECT_FALSE(missing.lock);
  EXPECT_FALSE(missing.heldElsewhere);
}

}  // namespace
}  // namespace tamsel
