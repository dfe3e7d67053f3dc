// The program's own LoadQorIODriver and UnloadQorIODriver under wine with the
// test driver: the "QORIO" service is created as the system's kernel driver
// service, started, answers requests, and is stopped and deleted again; a
// service left by an earlier run is replaced, and loading again while the
// driver runs succeeds.
#include "hw/driver_connection.h"
#include "platform/windows_service_manager.h"
#include "qorio_fake_machine.h"
#include "qorio_test_driver_fixture.h"

namespace tamsel {
namespace {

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
    EXPECT_EQ(config.start, static_cast<DWORD>(SERVICE_SYSTEM_START));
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

}  // namespace
}  // namespace tamsel
