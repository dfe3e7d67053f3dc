// Start-up on the Linux bus: the carried stand-in image is refused on real
// hardware before anything is erased.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start_up_fixture.h"
#include "platform/fake_sysfs_tree.h"
#include "platform/linux_pci_driver.h"
#include "run/op_status.h"

namespace tamsel {
namespace {

// On the real bus (here a sysfs tree with one supported controller whose
// BAR0 cannot be mapped) the automatic run refuses the carried stand-in
// before anything is erased, and says why.
TEST_F(StartUp, TheCarriedStandInIsNeverWrittenToRealHardware) {
  FakeSysfsTree tree;
  tree.Add({"0000:00:00.0", 0x8086, 0x1237, 0});
  tree.Add({"0000:03:00.0", 0x1E9C, 0x5844, 0xFE000000, true, false});
  const std::vector<uint8_t> configBefore = tree.Config("0000:03:00.0");
  const auto platform = MakeLinuxHardwarePlatform(tree.root().string());
  BindHardwarePlatform(platform.get());
  StandInCarriedFiles carried;
  state.carriedFiles = carried.table();
  state.carriedImage = CarriedImageKind::kStandIn;
  RunStartUp({"/S"}, state, dialog);
  BindHardwarePlatform(nullptr);

  ASSERT_EQ(state.devices.uc584Host, 1);
  EXPECT_EQ(state.devices.slots[0].status, op_status::kInvalidRomFile);
  EXPECT_TRUE(state.firmware.standInRefused);
  EXPECT_EQ(ReadWorkFile("result.log"), "Fail\r\n");
  EXPECT_NE(ProductionLog().find("\tFail\tFail\t"), std::string::npos) << ProductionLog();
  ASSERT_FALSE(dialog.messages.empty());
  EXPECT_TRUE(dialog.messages.back().starts_with("QOR584xFWUpgrade Fail() !\n")) << dialog.messages.back();
  EXPECT_NE(
      dialog.messages.back().find("is the built-in stand-in image, not firmware for a real controller."),
      std::string::npos);
  EXPECT_NE(dialog.messages.back().find("TAMSEL_BLOB_DIR"), std::string::npos);
  EXPECT_EQ(tree.Config("0000:03:00.0"), configBefore);
}

}  // namespace
}  // namespace tamsel
