// The device's handles through wine's I/O manager: at most 17 open at a
// time, all of the one process that holds the first, each with a
// configuration address of its own; and the access list the device is made
// with.
//
// Wine hands out a handle whatever the driver answers an open, so there a
// refused open shows as a handle that holds no session: every request on it
// fails with ERROR_INVALID_HANDLE. On Windows the open itself fails with the
// driver's status.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, whose types it uses
#include <sddl.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tamselwin_launch.h"
#include "hw/driver_connection.h"
#include "platform/qorio_requests.h"
#include "qorio_fake_machine.h"
#include "qorio_test_driver_fixture.h"

extern "C" {
#include "qorio_access_list.h"
}

namespace tamsel {
namespace {

bool SetAddress(HANDLE device, uint32_t address) {
  const auto input = qorio::Encode(qorio::PortRecord{qorio::kConfigAddressPort, 4, address});
  DWORD returned = 0;
  return DeviceIoControl(device, qorio::kIoctlSetPort, const_cast<uint8_t*>(input.data()),
                         static_cast<DWORD>(input.size()), nullptr, 0, &returned, nullptr) != 0;
}

uint32_t ReadLanes(HANDLE device, uint32_t port, uint32_t width) {
  const auto input = qorio::Encode(qorio::PortRecord{port, width, 0});
  std::array<uint8_t, 4> output{};
  DWORD returned = 0;
  DeviceIoControl(device, qorio::kIoctlGetPort, const_cast<uint8_t*>(input.data()),
                  static_cast<DWORD>(input.size()), output.data(), static_cast<DWORD>(output.size()),
                  &returned, nullptr);
  return qorio::LoadLe32(output.data());
}

// An open of the device as the program makes it, and whether the driver
// serves the handle.
struct Opened {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = 0;  // the open's, else the first request's; 0: served
};

// True when the driver refused the open with `status` (as a system error
// code), whether the open failed (Windows) or the handle is unserved (wine).
bool RefusedWith(const Opened& opened, DWORD status) {
  return opened.error == status ||
         (opened.handle != INVALID_HANDLE_VALUE && opened.error == ERROR_INVALID_HANDLE);
}

// Handles opened here, closed when the test ends.
class DeviceHandles {
 public:
  ~DeviceHandles() {
    for (HANDLE handle : handles_) CloseHandle(handle);
  }
  Opened Open() {
    Opened opened;
    opened.handle = CreateFileA(QORIO_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened.handle == INVALID_HANDLE_VALUE) {
      opened.error = GetLastError();
      return opened;
    }
    handles_.push_back(opened.handle);
    if (!SetAddress(opened.handle, 0)) opened.error = GetLastError();
    return opened;
  }
  void CloseLast() {
    CloseHandle(handles_.back());
    handles_.pop_back();
  }

 private:
  std::vector<HANDLE> handles_;
};

class QorIOSessions : public TestDriverFixture {
 protected:
  void SetUp() override {
    TestDriverFixture::SetUp();
    Load();
  }
  // The program lets go of its handle and leaves the driver running.
  static void CloseTheProgramsHandle() {
    DriverConnection& connection = TheDriverConnection();
    connection.platform->Services().CloseDevice(connection.device);
    connection.device = nullptr;
  }
  // What another process gets: qorio_wine_probe's line, "opened" or
  // "refused <code>".
  std::string OpenFromAnotherProcess() {
    const std::string probe = dir.Path("qorio_wine_probe.exe");
    std::filesystem::copy_file(TAMSEL_QORIO_PROBE, probe, std::filesystem::copy_options::overwrite_existing);
    const TamselwinResult result = LaunchProgram(probe, {dir.dir(), "", {}, 120});
    return result.out.substr(0, result.out.find_first_of("\r\n"));
  }
};

TEST_F(QorIOSessions, SeventeenHandlesOpenAtOnceAndAnEighteenthIsRefused) {
  DeviceHandles handles;
  for (int opened = 1; opened < 17; ++opened) {  // the program holds the first
    ASSERT_EQ(handles.Open().error, 0u) << "handle " << opened + 1;
  }
  const Opened eighteenth = handles.Open();
  EXPECT_TRUE(RefusedWith(eighteenth, ERROR_TOO_MANY_OPEN_FILES)) << eighteenth.error;
  if (eighteenth.handle != INVALID_HANDLE_VALUE) handles.CloseLast();
  handles.CloseLast();
  EXPECT_EQ(handles.Open().error, 0u) << "a closed handle's place is free again";
}

TEST_F(QorIOSessions, AnotherProcessOpensOnlyOnceTheProgramLetGo) {
  const std::string refused = OpenFromAnotherProcess();
  EXPECT_TRUE(refused == "refused " + std::to_string(ERROR_SHARING_VIOLATION) ||
              refused == "refused " + std::to_string(ERROR_INVALID_HANDLE))
      << refused;
  CloseTheProgramsHandle();
  EXPECT_EQ(OpenFromAnotherProcess(), "opened");
  DeviceHandles handles;
  EXPECT_EQ(handles.Open().error, 0u) << "the other process closed its handle";
}

TEST_F(QorIOSessions, EachHandleKeepsItsOwnConfigurationAddress) {
  DeviceHandles handles;
  const Opened mine = handles.Open();
  const Opened theirs = handles.Open();
  ASSERT_EQ(mine.error, 0u);
  ASSERT_EQ(theirs.error, 0u);
  ASSERT_TRUE(SetAddress(mine.handle, qorio::ConfigAddress(QORIO_FAKE_CONTROLLER_BUS, 0, 0, 0)));
  ASSERT_TRUE(SetAddress(theirs.handle, qorio::ConfigAddress(0, 0, 0, 0)));
  EXPECT_EQ(ReadLanes(mine.handle, 0xCFE, 2), QORIO_FAKE_CONTROLLER_DEVICE_ID);
  EXPECT_EQ(ReadLanes(theirs.handle, 0xCFE, 2), 0x1237u) << "the host bridge";
  EXPECT_EQ(PciReadConfigByte(QORIO_FAKE_UNSUPPORTED_BUS, 0, 0, 2), QORIO_FAKE_UNSUPPORTED_DEVICE_ID & 0xFF);
  EXPECT_EQ(ReadLanes(mine.handle, 0xCFE, 2), QORIO_FAKE_CONTROLLER_DEVICE_ID)
      << "the program's own access between";
}

// The access list the driver sets on its device is the one the system reads
// from "D:P(A;;FA;;;SY)(A;;FA;;;BA)", byte for byte. (Wine neither reports a
// device's access list through its handles nor checks it when one opens, so
// only its content can be shown here.)
TEST(QorIOAccessList, IsTheSystemsOwnReadingOfSystemAndAdministratorsOnly) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;SY)(A;;FA;;;BA)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL expected = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &expected, &defaulted));
  ASSERT_TRUE(present && expected != nullptr);
  std::array<uint8_t, QORIO_ACCESS_LIST_SIZE> driver{};
  qorio_access_list(driver.data());
  const auto* bytes = reinterpret_cast<const uint8_t*>(expected);
  EXPECT_EQ(std::vector<uint8_t>(driver.begin(), driver.end()),
            std::vector<uint8_t>(bytes, bytes + expected->AclSize));
  LocalFree(descriptor);
}

}  // namespace
}  // namespace tamsel
