// End-to-end: one instance per machine. A start while another instance holds
// the machine ends at once and touches nothing; the lock dies with its holder.
#include <gtest/gtest.h>

#include "app/end_to_end_fixture.h"
#include "platform/instance_lock.h"
#include "platform/path_style.h"

namespace tamsel {
namespace {

class SecondInstance : public EndToEnd {
 protected:
  void SetUp() override {
    UseDefaultMachine();
    flashBefore = Flash(0);
  }
  std::string LockName() const { return MachineDirectoryLockName(machine.dir()); }
  // A start in `directory` refused while the machine is held.
  void ExpectRefusedTouchingNothing(const TamselwinResult& result, const ScratchDirectory& directory,
                                    bool flashKept = true) {
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Another TamselWin is already working on this machine (it holds " + LockName() +
                              "); this start changes nothing."),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(directory.dir()));
    EXPECT_EQ(result.out, "");
    if (flashKept) {
      EXPECT_EQ(Flash(0), flashBefore);
    }
  }

  std::vector<uint8_t> flashBefore;
};

TEST_F(SecondInstance, EndsAtOnceWritingNothingWhileTheMachineIsHeld) {
  const InstanceLockAttempt held = TryLockInstance(LockName());
  ASSERT_TRUE(held.lock) << held.error;
  ExpectRefusedTouchingNothing(Run({"/CMD", "/dbg:1"}), work);
}

TEST_F(SecondInstance, StillShowsItsUsage) {
  const InstanceLockAttempt held = TryLockInstance(LockName());
  ASSERT_TRUE(held.lock) << held.error;
  const TamselwinResult result = Run({"/CMD", "/?"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Usage: QOR584x TamselWin.exe"), std::string::npos) << result.err;
  EXPECT_TRUE(WorkFiles().empty());
}

// Another spelling of the machine directory names the same machine.
TEST_F(SecondInstance, AnotherSpellingOfTheMachineDirectoryIsTheSameMachine) {
  const InstanceLockAttempt held = TryLockInstance(LockName());
  ASSERT_TRUE(held.lock) << held.error;
  const TamselwinResult result = RunTamselwin({work.dir(), JoinPath(machine.dir(), "."), {"/S"}});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(WorkFiles().empty());
}

// A running instance holds the machine: a second one, started while the
// first is updating, is refused. The first is then killed in the middle of
// its flash without a chance to clean up, and leaves no lock behind.
TEST_F(SecondInstance, HolderKilledMidFlashReleasesTheMachine) {
  const ScratchDirectory second;
  bool secondRan = false;
  TamselwinLaunch holder{work.dir(), machine.dir(), {"/CMD", "/S"}};
  holder.killWhenWatcherDeclines = true;
  holder.watchOutput = [&](const std::string& out) {
    if (out.find("Begin to do update") == std::string::npos) {
      return true;
    }
    ExpectRefusedTouchingNothing(RunTamselwin({second.dir(), machine.dir(), {"/CMD", "/S"}}), second, false);
    secondRan = true;
    return false;
  };
  const TamselwinResult killed = RunTamselwin(holder);
  ASSERT_TRUE(secondRan) << killed.out << killed.err;
  EXPECT_FALSE(killed.hung);
  EXPECT_NE(killed.exitCode, 0);

  const ScratchDirectory third;
  const TamselwinResult result = RunTamselwin({third.dir(), machine.dir(), {"/S"}});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(third.Read("result.log"), "Pass\r\n");
}

}  // namespace
}  // namespace tamsel
