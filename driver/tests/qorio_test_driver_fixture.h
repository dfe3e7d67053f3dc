#pragma once
// Test support under wine: the program's own Windows driver end (the service
// control manager and DeviceIoControl on \\.\QorIO) bound process-wide, with
// the test driver written where the service looks for the 32-bit driver and
// taken as the carried copy that file is checked against.
//
// The fixture holds the machine's instance lock, as TamselWin.exe does while
// it works, so no TamselWin.exe started by another test meanwhile touches
// the one "QORIO" service; the tests of this program also share a CTest
// resource lock for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hw/hardware_operations.h"
#include "platform/instance_lock.h"
#include "platform/scratch_directory.h"
#include "platform/windows_hardware_platform.h"
#include "platform/windows_service_query.h"

namespace tamsel {

inline constexpr const char* kQorIOServiceName = "QORIO";

// The test driver's bytes.
inline std::vector<uint8_t> TestDriverBytes() {
  const std::string bytes = ScratchDirectory::ReadFile(TAMSEL_QORIO_TEST_DRIVER);
  return {bytes.begin(), bytes.end()};
}

// Takes the machine lock, waiting while another process holds it (a
// TamselWin.exe of another test ends within its own time limit).
inline std::unique_ptr<InstanceLock> TakeMachineLock() {
  constexpr int kAttempts = 1200;  // 2 minutes in steps of 100 ms
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    InstanceLockAttempt taken = TryLockInstance(kWindowsMachineLockName);
    if (taken.lock != nullptr || !taken.heldElsewhere) return std::move(taken.lock);
    Sleep(100);
  }
  return nullptr;
}

class TestDriverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    lock_ = TakeMachineLock();
    ASSERT_NE(lock_, nullptr) << "the machine's instance lock";
    ASSERT_FALSE(platform_->IsSystem64Bit()) << "the tests need a 32-bit wine prefix (WINEARCH=win32)";
    std::filesystem::copy_file(TAMSEL_QORIO_TEST_DRIVER, dir.Path("qorio.sys"));
    BindHardwarePlatform(platform_.get());
    SetQorIODriverDirectory(dir.dir());
  }
  void TearDown() override {
    UnloadQorIODriver();
    BindHardwarePlatform(nullptr);
    SetQorIODriverDirectory({});
  }

  // Loads the driver through the program's own routine.
  void Load() {
    std::string reason;
    ASSERT_TRUE(LoadQorIODriver(reason)) << reason;
  }

  ScratchDirectory dir;
  const std::vector<uint8_t> testDriver = TestDriverBytes();

 private:
  std::unique_ptr<InstanceLock> lock_;
  std::unique_ptr<HardwarePlatform> platform_ = MakeWindowsHardwarePlatform({testDriver, testDriver});
};

}  // namespace tamsel
