/*
 * Tests the in-process service registry against a counting fake driver in a fresh scratch
 * directory. The fixture writes QorIo.sys before each test, so some binary paths name a real file
 * and others, differing only in case or in name, exercise the matching rules. The tests cover how
 * start, stop, create and delete follow each service's state, how device opens are limited by the
 * driver's sessions, what LastError holds after a failure, and how FileExistsIgnoringCase treats
 * directories and the last path component.
 */
#include "platform/in_process_service_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// Answers every request with an empty reply, so each open only needs a distinct object to tell
// sessions apart.
struct NullSession final : DeviceIoEnd {
  DeviceIoReply DeviceIoControl(uint32_t, std::span<const uint8_t>, std::span<uint8_t>) override {
    return {};
  }
};

// Takes `sessions` opens at most.
struct CountingDriver final : InProcessDriver {
  // When set, Start fails and reports "no access", so the registry's error can be checked against
  // the driver's own text.
  bool refuse = false;
  // Start and Stop calls are counted to show when the registry reaches the driver and when it
  // answers by itself.
  int starts = 0;
  int stops = 0;
  // Opens that remain; with the default of 2, the third OpenSession returns nullptr.
  int sessions = 2;
  NullSession own;
  bool Start(std::string& error) override {
    ++starts;
    if (refuse) error = "no access";
    return !refuse;
  }
  void Stop() override { ++stops; }
  DeviceIoEnd& Device() override { return own; }
  std::unique_ptr<DeviceIoEnd> OpenSession() override {
    if (sessions == 0) return nullptr;
    --sessions;
    return std::make_unique<NullSession>();
  }
};

class Registry : public ::testing::Test {
 protected:
  // The file name's mixed case lets tests ask for "qorio.sys" or "QorIo.sys" and still find this
  // one file.
  void SetUp() override { std::ofstream(directory_.Path("QorIo.sys")) << "driver"; }
  std::string Path(const char* name) { return directory_.Path(name); }

  ScratchDirectory directory_;
  CountingDriver driver_;
  // In C++ source this literal is \\.\QorIO, the name OpenDevice must match.
  InProcessServiceRegistry registry_{driver_, "\\\\.\\QorIO"};
};

TEST_F(Registry, StartsWhenTheBinaryPathNamesAFileWithoutRegardToCase) {
  ASSERT_TRUE(registry_.CreateDriverService("QORIO", Path("qorio.sys")));
  EXPECT_EQ(registry_.StartDriverService("qorio"), ServiceStartResult::kStarted);
  // A second start by another spelling of the name finds the running service and does not call the
  // driver again, so starts stays 1.
  EXPECT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kAlreadyRunning);
  EXPECT_EQ(driver_.starts, 1);
  // The device name matches without regard to case; any other name gets no device.
  EXPECT_NE(registry_.OpenDevice("\\\\.\\qorio"), nullptr);
  EXPECT_EQ(registry_.OpenDevice("\\\\.\\Other"), nullptr);
}

// Each open is a session of the driver's own; when the driver takes no more,
// the open fails and says so.
TEST_F(Registry, EachOpenIsASessionOfItsOwnAsLongAsTheDriverTakesMore) {
  ASSERT_TRUE(registry_.CreateDriverService("QORIO", Path("QorIo.sys")));
  ASSERT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kStarted);
  DeviceIoEnd* first = registry_.OpenDevice("\\\\.\\QorIO");
  DeviceIoEnd* second = registry_.OpenDevice("\\\\.\\QorIO");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The driver's two sessions are used up, so this open fails and LastError says "no more".
  EXPECT_EQ(registry_.OpenDevice("\\\\.\\QorIO"), nullptr);
  EXPECT_NE(registry_.LastError().find("no more"), std::string::npos) << registry_.LastError();
  registry_.CloseDevice(first);
}

TEST_F(Registry, StartFailsWithoutTheFileOrWhenTheDriverRefuses) {
  // Only QorIo.sys exists, so this path names no file; the start fails before the driver is asked,
  // and the error names the missing file.
  ASSERT_TRUE(registry_.CreateDriverService("QORIO", Path("QorIo64.sys")));
  EXPECT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kFailed);
  EXPECT_NE(registry_.LastError().find("QorIo64.sys"), std::string::npos);
  EXPECT_EQ(driver_.starts, 0);
  EXPECT_EQ(registry_.OpenDevice("\\\\.\\QorIO"), nullptr);

  // The service is deleted and created again with a path that exists, so that the second failure
  // comes from the driver alone.
  ASSERT_TRUE(registry_.DeleteDriverService("QORIO"));
  ASSERT_TRUE(registry_.CreateDriverService("QORIO", Path("QorIo.sys")));
  driver_.refuse = true;
  EXPECT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kFailed);
  EXPECT_EQ(registry_.LastError(), "no access");
  EXPECT_EQ(registry_.OpenDevice("\\\\.\\QorIO"), nullptr);
}

TEST_F(Registry, CreateStopAndDeleteFollowTheServiceState) {
  EXPECT_FALSE(registry_.StopDriverService("QORIO"));
  EXPECT_FALSE(registry_.DeleteDriverService("QORIO"));
  ASSERT_TRUE(registry_.CreateDriverService("QORIO", Path("QorIo.sys")));
  // Names compare without regard to case, so "qorio" collides with "QORIO".
  EXPECT_FALSE(registry_.CreateDriverService("qorio", Path("QorIo.sys"))) << "exists already";
  EXPECT_FALSE(registry_.StopDriverService("QORIO")) << "not running";
  ASSERT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kStarted);
  EXPECT_TRUE(registry_.StopDriverService("QORIO"));
  EXPECT_EQ(driver_.stops, 1);
  EXPECT_EQ(registry_.OpenDevice("\\\\.\\QorIO"), nullptr);
  ASSERT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kStarted);
  // Deleting a running service also stops the driver, so stops goes from 1 to 2; after that no
  // service exists to start.
  EXPECT_TRUE(registry_.DeleteDriverService("QORIO")) << "deleting a running service stops it";
  EXPECT_EQ(driver_.stops, 2);
  EXPECT_EQ(registry_.StartDriverService("QORIO"), ServiceStartResult::kFailed);
}

TEST(FileExistsIgnoringCase, MatchesTheLastComponentOnly) {
  const ScratchDirectory scratch;
  const fs::path directory = scratch.dir();
  fs::create_directories(directory / "Sub");
  std::ofstream(directory / "Sub" / "QorIo64.sys") << "x";
  EXPECT_TRUE(FileExistsIgnoringCase((directory / "Sub" / "QORIO64.SYS").string()));
  // Directories are matched as the file system matches them (exactly on
  // Linux, without regard to case on Windows).
  EXPECT_EQ(FileExistsIgnoringCase((directory / "sub" / "QorIo64.sys").string()),
            fs::exists(directory / "sub"));
  // The name matches an existing entry, but it is a directory, not a regular file.
  EXPECT_FALSE(FileExistsIgnoringCase((directory / "Sub").string())) << "a directory is no driver file";
}

}  // namespace
}  // namespace tamsel
