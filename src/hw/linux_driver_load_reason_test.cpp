// Why the Linux driver could not be loaded: the reason names the function's
// configuration file and the system's error.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hw/hardware_operations.h"
#include "platform/linux_pci_driver.h"
#include "platform/scratch_directory.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// The Linux driver over a sysfs tree whose function it cannot open: the
// reason names the configuration file and the system's error.
class LinuxDriverLoadReason : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.dir();
    fs::create_directories(root_ / "drivers");
    std::ofstream(root_ / "drivers" / "QorIo64.sys") << "driver";
    std::ofstream(root_ / "drivers" / "QorIo.sys") << "driver";
    function_ = root_ / "devices" / "0000:03:00.0";
    fs::create_directories(function_);
    platform_ = MakeLinuxHardwarePlatform((root_ / "devices").string());
    BindHardwarePlatform(platform_.get());
    SetQorIODriverDirectory((root_ / "drivers").string());
  }
  void TearDown() override {
    UnloadQorIODriver();
    BindHardwarePlatform(nullptr);
    SetQorIODriverDirectory({});
    std::error_code error;
    fs::permissions(function_ / "config", fs::perms::owner_all, fs::perm_options::add, error);
  }

  ScratchDirectory scratch_;
  fs::path root_;
  fs::path function_;
  std::unique_ptr<HardwarePlatform> platform_;
};

TEST_F(LinuxDriverLoadReason, AConfigurationSpaceThatCannotBeReadIsNamed) {
  fs::create_directories(function_ / "config");  // a directory: no one can read IDs from it
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_NE(reason.find("cannot start the service QORIO: cannot read " + (function_ / "config").string()),
            std::string::npos)
      << reason;
  EXPECT_NE(reason.find("Is a directory"), std::string::npos) << reason;
}

TEST_F(LinuxDriverLoadReason, WithoutRootTheReasonSaysTheDriverNeedsRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any file";
  // A supported controller (1E9C:5844), whose configuration the driver opens for writing.
  std::ofstream(function_ / "config") << std::string("\x9C\x1E\x44\x58", 4) << std::string(252, '\0');
  fs::permissions(function_ / "config", fs::perms::owner_read);
  std::string reason;
  EXPECT_FALSE(LoadQorIODriver(reason));
  EXPECT_NE(reason.find("Permission denied (the driver needs root)"), std::string::npos) << reason;
}

}  // namespace
}  // namespace tamsel
