#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

// Every spelling of one directory names one lock; another directory another.
TEST(WindowsInstanceLock, TheMachinesLockIsNamedAfterItsFullPath) {
  const ScratchDirectory directory;
  const std::string name = MachineDirectoryLockName(directory.dir());
  EXPECT_EQ(name.rfind("Global\\TamselWin.Machine.", 0), 0u) << name;
  EXPECT_EQ(name.find('\\', 7), std::string::npos) << "a mutex name holds no further backslash: " << name;
  std::string upper = directory.dir();
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  std::string slashed = directory.dir();
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  for (const std::string& spelling : {upper, slashed + "/", directory.dir() + "\\.\\sub\\..\\"}) {
    EXPECT_EQ(MachineDirectoryLockName(spelling), name) << spelling;
  }
  EXPECT_NE(MachineDirectoryLockName(directory.Path("sub")), name);
}

// A path longer than a kernel object's name may be is hashed: still one name
// per directory, and two long directories differ.
TEST(WindowsInstanceLock, ALongPathIsHashedToAValidName) {
  const std::string deep = "C:\\" + std::string(240, 'd') + "\\machine";
  const std::string name = MachineDirectoryLockName(deep);
  EXPECT_LT(name.size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(MachineDirectoryLockName(deep + "\\"), name);
  EXPECT_NE(MachineDirectoryLockName(deep + "2"), name);
  const InstanceLockAttempt attempt = TryLockInstance(name);
  EXPECT_TRUE(attempt.lock) << attempt.error;
}

// A holder whose thread ended without letting go leaves the mutex abandoned
// while another handle keeps it alive: the next taker gets it.
TEST(WindowsInstanceLock, AnAbandonedLockIsTaken) {
  const ScratchDirectory directory;
  const std::string name = MachineDirectoryLockName(directory.dir());
  const HANDLE keeper = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(keeper, nullptr);
  InstanceLockAttempt holder;
  std::thread([&holder, &name] { holder = TryLockInstance(name); }).join();
  ASSERT_TRUE(holder.lock) << holder.error;
  const InstanceLockAttempt next = TryLockInstance(name);
  EXPECT_TRUE(next.lock) << next.error;
  CloseHandle(keeper);
}

TEST(WindowsInstanceLock, TheRealMachinesLockIsGlobal) {
  EXPECT_STREQ(kWindowsMachineLockName, "Global\\TamselWin.MachineLock");
  const InstanceLockAttempt attempt = TryLockInstance(kWindowsMachineLockName);
  EXPECT_TRUE(attempt.lock || attempt.heldElsewhere) << attempt.error;
}

}  // namespace
}  // namespace tamsel
