// The driver service seam against the system's service control manager
// (wine's under test): the service's exact configuration, and the failures
// the driver life cycle relies on.
#include "platform/windows_service_manager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>

#include "platform/scratch_directory.h"
#include "platform/system_error.h"
#include "platform/windows_service_query.h"

namespace tamsel {
namespace {

// A service name of this test alone: tests run side by side in one prefix.
std::string UniqueServiceName() {
  // Seeds a Mersenne Twister from the random device and takes its first number, so a name is
  // QORIO_TEST_ followed by up to ten digits.
  std::random_device seed;
  return "QORIO_TEST_" + std::to_string(std::mt19937(seed())());
}

class WindowsServiceManagerTest : public ::testing::Test {
 protected:
  // Runs after every test whether or not the service was created or already deleted; the result is
  // ignored, since deleting a missing service only fails.
  void TearDown() override { services.DeleteDriverService(name); }

  WindowsServiceManager services;
  std::string name = UniqueServiceName();
  ScratchDirectory dir;
};

TEST_F(WindowsServiceManagerTest, CreatesAKernelDriverStartedOnDemandWithNormalErrorControl) {
  // Only the service's registration is checked, so any bytes will do as its image.
  dir.Write("qorio.sys", "not a driver");
  const std::string binary = dir.Path("qorio.sys");
  ASSERT_TRUE(services.CreateDriverService(name, binary)) << services.LastError();
  // The configuration is read back through its own manager handle, independent of the class under
  // test.
  const ServiceConfig config = QueryServiceConfigOf(name);
  ASSERT_TRUE(config.found);
  EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DEMAND_START)) << "never at boot";
  EXPECT_EQ(config.errorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  // The test only looks for the file name within the stored path, so whatever form of the path the
  // manager keeps still passes.
  EXPECT_NE(config.binaryPath.find("qorio.sys"), std::string::npos) << config.binaryPath;
  EXPECT_EQ(config.displayName, name);

  // A second create under the same name must fail and leave the system's ERROR_SERVICE_EXISTS in
  // LastErrorCode.
  EXPECT_FALSE(services.CreateDriverService(name, binary)) << "a second service of that name";
  EXPECT_EQ(services.LastErrorCode(), static_cast<uint32_t>(ERROR_SERVICE_EXISTS));
}

TEST_F(WindowsServiceManagerTest, AServiceThatIsNoDriverNeitherStartsNorStops) {
  dir.Write("qorio.sys", "not a driver");
  ASSERT_TRUE(services.CreateDriverService(name, dir.Path("qorio.sys")));
  // The image holds text, not a driver, so the open succeeds but the start fails, and the message
  // names StartServiceA as the call that failed.
  EXPECT_EQ(services.StartDriverService(name), ServiceStartResult::kFailed);
  EXPECT_NE(services.LastError().find("StartServiceA failed"), std::string::npos) << services.LastError();
  EXPECT_FALSE(services.StopDriverService(name)) << "a service that does not run cannot be stopped";
  EXPECT_TRUE(services.DeleteDriverService(name));
  EXPECT_FALSE(QueryServiceConfigOf(name).found);
}

TEST_F(WindowsServiceManagerTest, OperationsOnAMissingServiceFailWithTheSystemsReason) {
  // With no service created, each operation fails at OpenServiceA with
  // ERROR_SERVICE_DOES_NOT_EXIST, whose value is 1060.
  EXPECT_FALSE(services.DeleteDriverService(name));
  EXPECT_EQ(services.LastErrorCode(), static_cast<uint32_t>(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_FALSE(services.StopDriverService(name));
  EXPECT_EQ(services.StartDriverService(name), ServiceStartResult::kFailed);
  // The operator reads the system's text beside the code.
  EXPECT_EQ(services.LastError(), "OpenServiceA failed, error 1060: " + SystemErrorText(1060u));
  // The system's text must be longer than the "error 1060" fallback that SystemErrorText gives
  // when no message is found, so a real message came back.
  EXPECT_GT(SystemErrorText(1060u).size(), std::string("error 1060").size()) << SystemErrorText(1060u);
}

TEST_F(WindowsServiceManagerTest, ADeviceThatIsNotThereDoesNotOpen) {
  EXPECT_EQ(services.OpenDevice("\\\\.\\QorIO_absent"), nullptr);
  EXPECT_NE(services.LastError().find("CreateFileA failed"), std::string::npos);
  services.CloseDevice(nullptr);  // closing nothing is harmless
}

}  // namespace
}  // namespace tamsel
