// Why the driver could not be loaded: each failing step of the load names
// itself and passes on the service seam's own words.

#include <gtest/gtest.h>

#include <string>

#include "hw/hardware_operations.h"
#include "platform/hardware_platform.h"
#include "platform/path_style.h"
#include "platform/qorio_requests.h"

namespace tamsel {
namespace {

enum class Step { kNone, kCreate, kStart, kOpen };

// A service seam that refuses one step, saying why as a service manager would.
class RefusingServices final : public DriverServiceControl, DeviceIoEnd {
 public:
  Step refuse = Step::kNone;
  int openDevices = 0;
  bool stoppedWithADeviceOpen = false;

  bool CreateDriverService(const std::string&, const std::string&) override {
    return Answer(Step::kCreate, "access is denied");
  }
  ServiceStartResult StartDriverService(const std::string&) override {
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

class RefusingPlatform final : public HardwarePlatform {
 public:
  RefusingServices services;
  DriverServiceControl& Services() override { return services; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return true; }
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

TEST(DriverLoadReasonWithoutPlatform, SaysNothingIsBound) {
  BindHardwarePlatform(nullptr);
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_EQ(reason, "no hardware is bound");
}

}  // namespace
}  // namespace tamsel
