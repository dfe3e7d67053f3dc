// Why the driver could not be loaded: each failing step of the load names
// itself and passes on the service seam's own words; where the system loads
// the driver from its file, a file unlike the carried copy is never loaded.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hw/hardware_operations.h"
#include "platform/hardware_platform.h"
#include "platform/path_style.h"
#include "platform/qorio_requests.h"
#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

enum class Step { kNone, kCreate, kStart, kOpen };

// A service seam that refuses one step, saying why as a service manager would.
class RefusingServices final : public DriverServiceControl, DeviceIoEnd {
 public:
  Step refuse = Step::kNone;
  int openDevices = 0;
  int created = 0;
  int started = 0;
  bool stoppedWithADeviceOpen = false;

  bool CreateDriverService(const std::string&, const std::string&) override {
    created += 1;
    return Answer(Step::kCreate, "access is denied");
  }
  ServiceStartResult StartDriverService(const std::string&) override {
    started += 1;
    return Answer(Step::kStart, "the driver file is not signed") ? ServiceStartResult::kStarted
                                                                 : ServiceStartResult::kFailed;
  }
  bool StopDriverService(const std::string&) override {
    stoppedWithADeviceOpen = stoppedWithADeviceOpen || openDevices > 0;
    return Answer(Step::kNone, "not running");
  }
  bool DeleteDriverService(const std::string&) override { return Answer(Step::kNone, "no such service"); }
  DeviceIoEnd* OpenDevice(const std::string&) override {
    if (!Answer(Step::kOpen, "the device is in use")) return nullptr;
    ++openDevices;
    return this;
  }
  void CloseDevice(DeviceIoEnd*) override { --openDevices; }
  const std::string& LastError() const override { return lastError_; }

  DeviceIoReply DeviceIoControl(uint32_t, std::span<const uint8_t>, std::span<uint8_t>) override {
    return {true, 4};
  }

 private:
  bool Answer(Step step, const char* error) {
    if (step != refuse) return true;
    lastError_ = error;
    return false;
  }
  std::string lastError_;
};

// A 64-bit machine; with `carried` set, one that loads the driver from its
// file, as Windows does.
class RefusingPlatform final : public HardwarePlatform {
 public:
  RefusingServices services;
  std::optional<std::vector<uint8_t>> carried;
  DriverServiceControl& Services() override { return services; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return true; }
  std::optional<std::span<const uint8_t>> CarriedDriverFile(bool system64Bit) const override {
    EXPECT_TRUE(system64Bit);
    if (!carried) return std::nullopt;
    return std::span<const uint8_t>(*carried);
  }
  std::string InstanceLockName() const override { return {}; }
};

class DriverLoadReason : public ::testing::Test {
 protected:
  void SetUp() override { BindHardwarePlatform(&platform_); }
  void TearDown() override {
    UnloadQorIODriver();
    BindHardwarePlatform(nullptr);
    SetQorIODriverDirectory({});
  }
  RefusingPlatform platform_;
};

TEST_F(DriverLoadReason, NamesTheFailingStepAndTheServicesWords) {
  const struct {
    Step refused;
    std::string reason;
  } cases[] = {
      {Step::kCreate, "cannot create the service QORIO: access is denied"},
      {Step::kStart, "cannot start the service QORIO: the driver file is not signed"},
      {Step::kOpen, std::string("cannot open ") + qorio::kDevicePath + ": the device is in use"},
  };
  for (const auto& c : cases) {
    platform_.services.refuse = c.refused;
    std::string reason;
    EXPECT_FALSE(LoadQorIODriver(reason));
    EXPECT_FALSE(IsQorIODriverLoaded());
    EXPECT_EQ(reason, c.reason);
  }
}

TEST_F(DriverLoadReason, ALoadedDriverLeavesNoReason) {
  std::string reason = "left from before";
  EXPECT_TRUE(LoadQorIODriver(reason));
  EXPECT_EQ(reason, "");
}

// Windows does not stop a kernel driver while its device is open, so a load
// while loaded closes the device before the service is reinstalled.
TEST_F(DriverLoadReason, ASecondLoadClosesTheOpenDeviceBeforeTheServiceIsStopped) {
  ASSERT_TRUE(LoadQorIODriver());
  ASSERT_TRUE(LoadQorIODriver());
  EXPECT_FALSE(platform_.services.stoppedWithADeviceOpen);
  EXPECT_EQ(platform_.services.openDevices, 1);
  EXPECT_TRUE(IsQorIODriverLoaded());
}

TEST_F(DriverLoadReason, ADriverPathTooLongIsNamed) {
  const std::string directory = "/" + std::string(300, 'd');
  SetQorIODriverDirectory(directory);
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_EQ(reason, "the driver path is longer than 260 characters: " + JoinPath(directory, "QorIo64.sys"));
}

// The driver file start-up wrote may have been swapped before the service
// starts: only the carried bytes are loaded, and nothing of the service is
// touched otherwise.
TEST_F(DriverLoadReason, TheDriverFileMustHoldTheCarriedBytes) {
  const std::string carried = std::string("MZ\x90\0driver", 10);
  platform_.carried = std::vector<uint8_t>(carried.begin(), carried.end());
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
    std::string reason;               // empty: loads
  };
  ScratchDirectory dir;
  SetQorIODriverDirectory(dir.dir());
  const std::string path = JoinPath(dir.dir(), "QorIo64.sys");
  const std::string differs = "the driver file " + path + " differs from the driver the program carries";
  std::string changed = carried;
  changed[4] = 'D';
  const Case cases[] = {
      {"the carried bytes", carried, ""},
      {"one byte changed", changed, differs},
      {"one byte more", carried + "!", differs},
      {"one byte less", carried.substr(1), differs},
      {"empty", std::string(), differs},
      {"missing", std::nullopt, "cannot read the driver file " + path + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnloadQorIODriver();
    platform_.services.created = 0;
    platform_.services.started = 0;
    std::filesystem::remove(path);
    if (c.file) dir.Write("QorIo64.sys", *c.file);
    std::string reason;
    EXPECT_EQ(LoadQorIODriver(reason), c.reason.empty());
    EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
    EXPECT_EQ(platform_.services.created, c.reason.empty() ? 1 : 0);
    EXPECT_EQ(platform_.services.started, c.reason.empty() ? 1 : 0);
  }
  platform_.carried = std::vector<uint8_t>();
  dir.Write("QorIo64.sys", carried);
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_EQ(reason, "the program carries no driver to compare " + path + " with");
}

TEST(DriverLoadReasonWithoutPlatform, SaysNothingIsBound) {
  BindHardwarePlatform(nullptr);
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_EQ(reason, "no hardware is bound");
}

}  // namespace
}  // namespace tamsel
