// End to end under wine without the simulator: TamselWin.exe carrying the
// test driver in place of the 32-bit QorIO driver installs it as the
// "QORIO" service, finds the fake controller on the bus through it and, with
// /O, writes the controller's version bytes to QorxVersion.txt; a driver
// file unlike the one it carries it does not load.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/tamselwin_launch.h"
#include "qorio_fake_machine.h"
#include "qorio_test_driver_fixture.h"

namespace tamsel {
namespace {

// The report line of the fake controller: its first six version bytes in hex.
std::string ExpectedReportLine() {
  constexpr std::array<uint8_t, 8> kVersionBytes = QORIO_FAKE_VERSION_BYTES;
  std::string line;
  for (std::size_t i = 0; i < 6; ++i) {
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02X", kVersionBytes[i]);
    line += hex.data();
  }
  return line + "\r\n";
}

constexpr const char* kHeldElsewhere = "Another TamselWin is already working on this machine";

// The scan of every bus is tens of thousands of requests through wine's driver host:
// about 10 s on an idle machine, over a minute on a loaded one.
constexpr int kRunTimeLimitSeconds = 480;

// Runs TamselWin.exe on the real-bus side; another test's TamselWin.exe may
// hold the machine for a while, as on a line PC, so a refused start is tried
// again. Version reports (/O) write no board or run records, so the
// program is started as it is, without the records' check of the shared
// end-to-end fixture.
TamselwinResult RunOnTheBus(const ScratchDirectory& work, const std::vector<std::string>& arguments) {
  TamselwinResult result;
  for (int attempt = 0; attempt < 60; ++attempt) {
    result = LaunchTamselwin({work.dir(), "", arguments, kRunTimeLimitSeconds});
    if (result.err.find(kHeldElsewhere) == std::string::npos) break;
    Sleep(1000);
  }
  return result;
}

TEST(QorIOVersionReport, TheTestDriversControllerIsReportedWithItsVersionBytes) {
  ScratchDirectory work;
  const TamselwinResult result = RunOnTheBus(work, {"/O"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.err.find("LoadQorIODriver Error"), std::string::npos) << result.err;
  EXPECT_EQ(work.Read("QorxVersion.txt"), ExpectedReportLine()) << result.err;
  EXPECT_EQ(result.exitCode, 18) << result.err;
  // It unloaded the driver before it ended (checked under the machine lock,
  // before any other start can load it again).
  const std::unique_ptr<InstanceLock> lock = TakeMachineLock();
  EXPECT_FALSE(QueryServiceConfigOf(kQorIOServiceName).found);
}

// Another program holds a QorIo.sys with one byte changed, so start-up
// cannot write its own over it: the program refuses that file, says why
// (first the carried file it could not write, then the file it found),
// and reaches no controller.
TEST(QorIOVersionReport, ADriverFileUnlikeTheCarriedOneIsNotLoaded) {
  ScratchDirectory work;
  std::string tampered = ScratchDirectory::ReadFile(TAMSEL_QORIO_TEST_DRIVER);
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x01);
  work.Write("QorIo.sys", tampered);
  const HANDLE holder = CreateFileA(work.Path("QorIo.sys").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const TamselwinResult result = RunOnTheBus(work, {"/O", "/S"});
  CloseHandle(holder);
  ASSERT_FALSE(result.hung);
  EXPECT_NE(result.err.find("LoadQorIODriver Error !! cannot write the carried file "), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("qorio.sys differs from the driver the program carries"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(work.Path("QorxVersion.txt"))) << "no controller was reached";
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_EQ(work.Read("QorIo.sys"), tampered);
}

}  // namespace
}  // namespace tamsel
