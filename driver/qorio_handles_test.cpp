// The device's open handles: who may open, how many, and what a request
// that names no open handle gets; each handle's session is its own.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "qorio_dispatch_fixture.h"

extern "C" {
#include "qorio_handles.h"
}

namespace tamsel {
namespace {

using qorio_test::Driver;
using qorio_test::Mem;
using qorio_test::Port;

// Two distinct process values. The table only compares them for equality.
constexpr uintptr_t kProgram = 0x1234;
constexpr uintptr_t kOtherProcess = 0x5678;

// The device's handle table over the dispatcher fixture's machine; each
// file object is a context pointer, as FsContext is.
class QorioHandles : public ::testing::Test {
 protected:
  void SetUp() override { qorio_handles_init(&handles); }
  // Closes every slot a test left open, unmapping each session's windows through the driver's
  // backend before the fixture goes.
  void TearDown() override { qorio_handles_close_all(&driver.backend(), &handles); }

  // The defaults are the program's process and a name length of 0, the only length an open
  // accepts.
  qorio_outcome Open(void*& file, uintptr_t process = kProgram, uint32_t nameLength = 0) {
    return qorio_handles_open(&handles, &file, nameLength, process);
  }
  // The handle's debug level is dropped. An empty output is passed as a null pointer rather than
  // the data of an empty vector.
  qorio_reply Request(void* const* file, uint32_t code, const std::vector<uint8_t>& input,
                      std::vector<uint8_t>& output) {
    uint32_t level = 0;
    return qorio_handles_dispatch(
        &driver.backend(), &handles, file, code, input.data(), static_cast<uint32_t>(input.size()),
        output.empty() ? nullptr : output.data(), static_cast<uint32_t>(output.size()), &level);
  }
  qorio_outcome SetAddress(void* file, uint32_t address) {
    std::vector<uint8_t> none;
    // `file` is taken by value and its address is passed, as a file object's context pointer would
    // be.
    return Request(&file, QORIO_IOCTL_SETPORT, Port(0xCF8, 4, address), none).outcome;
  }

  Driver driver;
  qorio_handles handles{};
};

TEST_F(QorioHandles, AtMostSeventeenHandlesAreOpenAtATime) {
  // 17 is QORIO_MAX_HANDLES. Opening in order fills slots 0 to 16, so `files[i]` names slot i.
  std::array<void*, 17> files{};  // one for each of 16 workers and the program's own
  for (void*& file : files) ASSERT_EQ(Open(file), QORIO_DONE);
  void* eighteenth = nullptr;
  EXPECT_EQ(Open(eighteenth), QORIO_TOO_MANY_HANDLES);
  // A refused open leaves the context as it was.
  EXPECT_EQ(eighteenth, nullptr);
  ASSERT_EQ(qorio_handles_close(&driver.backend(), &handles, &files[5]), QORIO_DONE);
  EXPECT_EQ(files[5], nullptr);
  // Slot 5 is the only free slot, and open takes the lowest free index, so the eighteenth file
  // lands in slot 5.
  EXPECT_EQ(Open(eighteenth), QORIO_DONE) << "a closed handle's slot is free again";
}

TEST_F(QorioHandles, AnotherProcessOpensOnlyWhenEveryHandleIsClosed) {
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(Open(first), QORIO_DONE);
  ASSERT_EQ(Open(second), QORIO_DONE);
  void* intruder = nullptr;
  EXPECT_EQ(Open(intruder, kOtherProcess), QORIO_OTHER_PROCESS);
  ASSERT_EQ(qorio_handles_close(&driver.backend(), &handles, &first), QORIO_DONE);
  // What counts is whether any slot is open, not how many, so one remaining handle still keeps the
  // device for its process.
  EXPECT_EQ(Open(intruder, kOtherProcess), QORIO_OTHER_PROCESS) << "one handle is still open";
  ASSERT_EQ(qorio_handles_close(&driver.backend(), &handles, &second), QORIO_DONE);
  EXPECT_EQ(Open(intruder, kOtherProcess), QORIO_DONE);
  void* program = nullptr;
  // The other process's open made it the owner, so the program is now the outsider.
  EXPECT_EQ(Open(program), QORIO_OTHER_PROCESS) << "the other process now holds the device";
}

TEST_F(QorioHandles, OnlyTheDeviceItselfOpens) {
  // Any nonzero length is refused, from a short name up to 0xFFFE.
  for (const uint32_t nameLength : {2u, 4u, 0xFFFEu}) {
    void* file = nullptr;
    EXPECT_EQ(Open(file, kProgram, nameLength), QORIO_NAME_REFUSED) << nameLength;
    EXPECT_EQ(file, nullptr);
  }
}

// A kernel caller may send a request without a file object; nothing may be
// read through the pointer it does not have.
TEST_F(QorioHandles, ARequestWithoutAFileObjectIsRefused) {
  void* file = nullptr;
  ASSERT_EQ(Open(file), QORIO_DONE);
  std::vector<uint8_t> output(4);
  EXPECT_EQ(qorio_handles_open(&handles, nullptr, 0, kProgram), QORIO_NO_FILE_OBJECT);
  EXPECT_EQ(Request(nullptr, QORIO_IOCTL_GETPORT, Port(0xCFC, 1), output).outcome, QORIO_NO_FILE_OBJECT);
  EXPECT_EQ(qorio_handles_cleanup(&driver.backend(), &handles, nullptr), QORIO_NO_FILE_OBJECT);
  EXPECT_EQ(qorio_handles_close(&driver.backend(), &handles, nullptr), QORIO_NO_FILE_OBJECT);
  // None of the four calls reached the backend.
  EXPECT_TRUE(driver.world.calls.empty());
}

TEST_F(QorioHandles, ARequestOnAFileObjectWithoutAnOpenHandleIsRefused) {
  void* closed = nullptr;
  ASSERT_EQ(Open(closed), QORIO_DONE);
  void* const stale = closed;
  ASSERT_EQ(qorio_handles_close(&driver.backend(), &handles, &closed), QORIO_DONE);
  int elsewhere = 0;
  // A null context, the freed slot's address, an unrelated local and a slot address plus 1. None
  // of them matches an open slot.
  const std::vector<void*> files = {nullptr, stale, &elsewhere, reinterpret_cast<char*>(stale) + 1};
  for (void* file : files) {
    std::vector<uint8_t> output(4, 0xEE);
    const qorio_reply reply = Request(&file, QORIO_IOCTL_GETPORT, Port(0xCFC, 1), output);
    EXPECT_EQ(reply.outcome, QORIO_NO_SESSION) << file;
    EXPECT_EQ(reply.bytes_returned, 0u);
    // The 0xEE fill survives and no bytes are reported, so nothing was written to a refused
    // request's output.
    EXPECT_EQ(output, std::vector<uint8_t>(4, 0xEE));
    EXPECT_EQ(qorio_handles_close(&driver.backend(), &handles, &file), QORIO_NO_SESSION) << file;
  }
  EXPECT_TRUE(driver.world.calls.empty());
}

TEST_F(QorioHandles, EachHandleKeepsItsOwnConfigurationAddress) {
  void* mine = nullptr;
  void* theirs = nullptr;
  ASSERT_EQ(Open(mine), QORIO_DONE);
  ASSERT_EQ(Open(theirs), QORIO_DONE);
  ASSERT_EQ(SetAddress(mine, qorio_test::kControllerAddress), QORIO_DONE);
  ASSERT_EQ(SetAddress(theirs, qorio_test::kHostBridgeAddress), QORIO_DONE);
  std::vector<uint8_t> output(4);
  // Both reads send the same port request. Different answers therefore show that each session kept
  // the address its own SETPORT set.
  ASSERT_EQ(Request(&mine, QORIO_IOCTL_GETPORT, Port(0xCFE, 2), output).outcome, QORIO_DONE);
  EXPECT_EQ(qorio::LoadLe32(output.data()), 0x5844u);
  ASSERT_EQ(Request(&theirs, QORIO_IOCTL_GETPORT, Port(0xCFE, 2), output).outcome, QORIO_DONE);
  EXPECT_EQ(qorio::LoadLe32(output.data()), 0x1237u);
}

// Cleanup (the last user handle went) unmaps the windows and keeps the file
// object's handle until its close; close frees it; unload closes them all.
TEST_F(QorioHandles, CleanupUnmapsTheWindowsAndCloseFreesTheHandle) {
  void* file = nullptr;
  void* other = nullptr;
  ASSERT_EQ(Open(file), QORIO_DONE);
  ASSERT_EQ(Open(other), QORIO_DONE);
  std::vector<uint8_t> token(4);
  // The same physical page is mapped once per handle, giving two live mappings. The token vector
  // is reused as both outputs.
  ASSERT_EQ(Request(&file, QORIO_IOCTL_MAP, Mem(qorio_test::kWindowPhysical, 0x1000), token).outcome,
            QORIO_DONE);
  ASSERT_EQ(Request(&other, QORIO_IOCTL_MAP, Mem(qorio_test::kWindowPhysical, 0x1000), token).outcome,
            QORIO_DONE);
  ASSERT_EQ(driver.world.LiveMappings(), 2u);
  // Cleanup of `file` unmaps only its own window, taking the count from 2 to 1.
  EXPECT_EQ(qorio_handles_cleanup(&driver.backend(), &handles, &file), QORIO_DONE);
  EXPECT_EQ(driver.world.LiveMappings(), 1u);
  EXPECT_EQ(SetAddress(file, qorio_test::kControllerAddress), QORIO_DONE) << "still open until its close";
  EXPECT_EQ(qorio_handles_close(&driver.backend(), &handles, &file), QORIO_DONE);
  // This closes `other`, whose window is the last mapping left.
  qorio_handles_close_all(&driver.backend(), &handles);
  EXPECT_EQ(driver.world.LiveMappings(), 0u);
  // `other`'s slot was freed by close-all, so its context matches no open slot.
  EXPECT_EQ(SetAddress(other, qorio_test::kControllerAddress), QORIO_NO_SESSION);
}

}  // namespace
}  // namespace tamsel
