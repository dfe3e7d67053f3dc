// The program's own LoadQorIODriver and UnloadQorIODriver under wine with the
// test driver: the "QORIO" service is created as a kernel driver service
// started on demand, started, answers requests, and is stopped and deleted
// again; a service left by an earlier run is replaced, and loading again
// while the driver runs succeeds. A driver file unlike the carried copy is
// never started, and nobody can change the file while the service starts.
#include <optional>
#include <span>
#include <string>

#include "files/embedded_files.h"
#include "hw/driver_connection.h"
#include "platform/windows_resources.h"
#include "platform/windows_service_manager.h"
#include "qorio_fake_machine.h"
#include "qorio_test_driver_fixture.h"

namespace tamsel {
namespace {

static_assert(kCarriedDriver32Resource == kBlockDriver32 && kCarriedDriver64Resource == kBlockDriver64,
              "the platform checks the driver file against the blocks start-up writes out");

// The fake controller's vendor ID as the program reads it, byte by byte.
uint16_t ControllerVendorId() {
  return static_cast<uint16_t>(PciReadConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, 0) |
                               PciReadConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, 1) << 8);
}

class QorIOServiceLife : public TestDriverFixture {
 protected:
  void ExpectLoadedFromTheDriverDirectory() {
    EXPECT_TRUE(IsQorIODriverLoaded());
    const ServiceConfig config = QueryServiceConfigOf(kQorIOServiceName);
    ASSERT_TRUE(config.found);
    EXPECT_EQ(config.state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(config.type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_DEMAND_START)) << "never loaded at boot";
    EXPECT_EQ(config.errorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(config.displayName, kQorIOServiceName);
    EXPECT_EQ(config.binaryPath, dir.dir() + "\\qorio.sys");
    EXPECT_EQ(ControllerVendorId(), 0x1E9C) << "the test driver's fake controller answers";
  }
};

TEST_F(QorIOServiceLife, LoadStartsTheServiceAndUnloadStopsAndDeletesIt) {
  Load();
  ExpectLoadedFromTheDriverDirectory();

  EXPECT_TRUE(UnloadQorIODriver());
  EXPECT_FALSE(IsQorIODriverLoaded());
  EXPECT_FALSE(QueryServiceConfigOf(kQorIOServiceName).found);
  EXPECT_EQ(PciReadConfigByte(QORIO_FAKE_CONTROLLER_BUS, 0, 0, 0), 0) << "no request without the device";
  EXPECT_FALSE(UnloadQorIODriver()) << "nothing left to delete";
}

// A run that ended without unloading leaves the service behind: registered
// and stopped (a broken or missing driver file), or still running from
// another place. Loading replaces it either way.
TEST_F(QorIOServiceLife, AServiceLeftByAnEarlierRunIsReplaced) {
  struct Case {
    const char* what;
    bool running;
  };
  for (const Case& c : {Case{"stopped", false}, Case{"running", true}}) {
    SCOPED_TRACE(c.what);
    ScratchDirectory earlier;
    WindowsServiceManager services;
    earlier.Write("qorio.sys", ScratchDirectory::ReadFile(TAMSEL_QORIO_TEST_DRIVER));
    ASSERT_TRUE(services.CreateDriverService(kQorIOServiceName, earlier.Path("qorio.sys")))
        << services.LastError();
    if (c.running) {
      ASSERT_EQ(services.StartDriverService(kQorIOServiceName), ServiceStartResult::kStarted)
          << services.LastError();
    }
    ASSERT_EQ(QueryServiceConfigOf(kQorIOServiceName).state,
              static_cast<DWORD>(c.running ? SERVICE_RUNNING : SERVICE_STOPPED));

    Load();
    ExpectLoadedFromTheDriverDirectory();
    EXPECT_TRUE(UnloadQorIODriver());
  }
}

TEST_F(QorIOServiceLife, LoadingAgainWhileTheDriverRunsSucceeds) {
  Load();
  Load();
  ExpectLoadedFromTheDriverDirectory();
  EXPECT_TRUE(UnloadQorIODriver());
  EXPECT_FALSE(QueryServiceConfigOf(kQorIOServiceName).found);
}

// A file with one byte changed from the carried copy is refused before the
// service is created or started: nothing loads it.
TEST_F(QorIOServiceLife, ADriverFileUnlikeTheCarriedCopyIsNeverStarted) {
  std::string tampered = ScratchDirectory::ReadFile(dir.Path("qorio.sys"));
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
  dir.Write("qorio.sys", tampered);
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_EQ(reason,
            "the driver file " + dir.dir() + "\\qorio.sys differs from the driver the program carries");
  EXPECT_FALSE(IsQorIODriverLoaded());
  EXPECT_FALSE(QueryServiceConfigOf(kQorIOServiceName).found) << "no service was created";
}

// The service seam of the real machine, trying to change and to delete the
// driver file while the service starts, as another program could.
class TamperingServices final : public DriverServiceControl {
 public:
  explicit TamperingServices(std::string driverFile) : driverFile_(std::move(driverFile)) {}

  bool CreateDriverService(const std::string& name, const std::string& binaryPath) override {
    return services_.CreateDriverService(name, binaryPath);
  }
  ServiceStartResult StartDriverService(const std::string& name) override {
    const HANDLE writer = CreateFileA(driverFile_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    writeError = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    deleteError = DeleteFileA(driverFile_.c_str()) == 0 ? GetLastError() : 0;
    return services_.StartDriverService(name);
  }
  bool StopDriverService(const std::string& name) override { return services_.StopDriverService(name); }
  bool DeleteDriverService(const std::string& name) override { return services_.DeleteDriverService(name); }
  DeviceIoEnd* OpenDevice(const std::string& devicePath) override { return services_.OpenDevice(devicePath); }
  void CloseDevice(DeviceIoEnd* device) override { services_.CloseDevice(device); }
  const std::string& LastError() const override { return services_.LastError(); }

  DWORD writeError = 0;
  DWORD deleteError = 0;

 private:
  std::string driverFile_;
  WindowsServiceManager services_;
};

class TamperingPlatform final : public HardwarePlatform {
 public:
  TamperingPlatform(std::string driverFile, std::span<const uint8_t> carried)
      : services(std::move(driverFile)), carried_(carried) {}
  DriverServiceControl& Services() override { return services; }
  TickClock& Ticks() override { return SteadyTickClock(); }
  bool IsSystem64Bit() const override { return false; }
  std::optional<std::span<const uint8_t>> CarriedDriverFile(bool) const override { return carried_; }
  std::string InstanceLockName() const override { return kWindowsMachineLockName; }

  TamperingServices services;

 private:
  std::span<const uint8_t> carried_;
};

TEST_F(QorIOServiceLife, NobodyChangesOrDeletesTheDriverFileWhileTheServiceStarts) {
  TamperingPlatform platform(dir.Path("qorio.sys"), testDriver);
  BindHardwarePlatform(&platform);
  Load();
  EXPECT_EQ(platform.services.writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(platform.services.deleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ControllerVendorId(), 0x1E9C);
  EXPECT_TRUE(UnloadQorIODriver());
  BindHardwarePlatform(nullptr);
}

}  // namespace
}  // namespace tamsel
