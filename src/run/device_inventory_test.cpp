/*
 * Tests the inventory against a simulated machine with one controller whose flash holds a built or
 * erased image. Inventory sets up the machine, points history.log at a scratch directory with echo
 * off, and runs InitDevProcess in its constructor, so each test only reads the slot texts. The
 * cases cover a default image, option ROM and second firmware area variants, an erased chip, and
 * controllers that cannot be opened or hold an unknown chip. They also cover the grant release
 * traced by counting register writes, and the rows vFillDeviceRows produces.
 */
#include "run/device_inventory.h"

#include <gtest/gtest.h>

#include "files/history_log.h"
#include "flash/spi_grant.h"
#include "hw/hardware_operations.h"
#include "hw/spi_controller.h"
#include "image/image_layout.h"
#include "imagegen/image_builder.h"
#include "platform/scratch_directory.h"
#include "run/recording_run_dialog.h"
#include "run/test_machine_json.h"
#include "sim/test_machine.h"

namespace tamsel {
namespace {

// Runs the inventory over one controller whose flash holds the given bytes.
class Inventory {
 public:
  // machine_ is built first from Setup, then the whole inventory runs before any test body reads
  // the results.
  Inventory(ControllerJson controller, std::vector<uint8_t> content)
      : machine_(Setup(std::move(controller), std::move(content))) {
    EXPECT_EQ(machine_.error(), "");
    History().SetDirectory(work_.dir());
    History().SetEcho(nullptr);
    InitDevProcess(devices);
  }
  // Restores history's echo and directory, so later tests do not write into this scratch
  // directory.
  ~Inventory() {
    History().SetEcho(stdout);
    History().SetDirectory("");
  }
  const DeviceSlot& slot() const { return devices.slots[0]; }
  // True once every window mapping the inventory opened has been unmapped.
  bool WindowClosed() { return machine_.machine().OpenMappings() == 0; }
  std::string HistoryText() const { return work_.Read("history.log"); }

  DeviceTable devices;

 private:
  // The machine description's content file is named "dev0.bin" and holds the given flash bytes.
  static sim::TestMachineSetup Setup(ControllerJson controller, std::vector<uint8_t> content) {
    sim::TestMachineSetup setup;
    setup.machineJson = MachineJson({std::move(controller)});
    setup.contentFiles.push_back({"dev0.bin", std::move(content)});
    return setup;
  }

  ScratchDirectory work_;
  sim::TestMachine machine_;
};

// The image is padded with 0xFF to 512 KiB, the whole chip, as an erased flash reads.
std::vector<uint8_t> ChipContent(const ImageOptions& options) {
  std::vector<uint8_t> content = BuildImage(options);
  content.resize(std::size_t{512} * 1024, 0xFF);
  return content;
}

TEST(DeviceInventory, DefaultImageOnAW25X40CL) {
  // Default controller and image: no option ROM, so "None"; the stored version comes from the
  // image's firmware area.
  Inventory inventory({}, ChipContent({}));
  ASSERT_EQ(inventory.devices.uc584Host, 1);
  const DeviceSlot& slot = inventory.slot();
  EXPECT_STREQ(slot.chipNameText.data(), "W25X40CL");
  EXPECT_STREQ(slot.capacityText.data(), " 512 kb");
  EXPECT_STREQ(slot.opromVersionText.data(), "None");
  EXPECT_STREQ(slot.flashFwVersionText.data(), "250613_00_BC_00");
  EXPECT_TRUE(inventory.WindowClosed());
  EXPECT_NE(inventory.HistoryText().find("Scan584Dev()+ReadSPIROM: "), std::string::npos);
}

TEST(DeviceInventory, VersionTextsFollowTheImageDirectory) {
  struct Case {
    const char* name;
    ImageOptions options;
    const char* oprom;
    const char* firmware;
  };
  ImageOptions withRom;
  withRom.optionRom = OptionRomOptions{};
  ImageOptions unreachableRom;
  unreachableRom.optionRom = OptionRomOptions{};
  // The option ROM is present, but with this PCI data pointer its version text becomes "Invalid"
  // rather than "None".
  unreachableRom.optionRom->pciDataOffset = 0x2E;
  ImageOptions secondArea;
  // The second area's version bytes 26 01 02 00 BC 01 read back as "260102_00_BC_01", so the
  // directory leads to this area and not to the default one.
  secondArea.secondFirmware = FirmwareAreaOptions{0x28000, 0x8000, {0x26, 0x01, 0x02, 0x00, 0xBC, 0x01}};
  const Case cases[] = {
      {"option ROM 1.6a", withRom, "1.6a", "250613_00_BC_00"},
      {"PCI data pointer 0x2E", unreachableRom, "Invalid", "250613_00_BC_00"},
      {"second firmware area higher up", secondArea, "None", "260102_00_BC_01"},
  };
  for (const Case& c : cases) {
    Inventory inventory({}, ChipContent(c.options));
    EXPECT_STREQ(inventory.slot().opromVersionText.data(), c.oprom) << c.name;
    EXPECT_STREQ(inventory.slot().flashFwVersionText.data(), c.firmware) << c.name;
  }
}

TEST(DeviceInventory, ErasedChipHasNoVersions) {
  // An all-0xFF chip yields no addresses from the directory, so both versions read "None" while
  // the chip is still named from its JEDEC ID.
  Inventory inventory({}, std::vector<uint8_t>(std::size_t{512} * 1024, 0xFF));
  EXPECT_STREQ(inventory.slot().opromVersionText.data(), "None");
  EXPECT_STREQ(inventory.slot().flashFwVersionText.data(), "None");
  EXPECT_STREQ(inventory.slot().chipNameText.data(), "W25X40CL");
}

TEST(DeviceInventory, UnopenableOrUnknownChips) {
  struct Case {
    const char* name;
    std::string jedec;
    std::string faults;
    const char* chip;
    const char* capacity;
  };
  // A grant that never comes and a JEDEC ID of FF FF FF both fail Open, so all texts read "None".
  // An ID outside the table opens, but its capacity stays at the slot's empty default.
  const Case cases[] = {
      {"grant never comes", "EF 30 13", "\"grant\": \"never\"", "None", "None"},
      {"no chip answers", "FF FF FF", "", "None", "None"},
      {"chip not in the table", "C2 99 99", "", "Unknown not supported", ""},
  };
  for (const Case& c : cases) {
    ControllerJson controller;
    controller.jedec = c.jedec;
    controller.faults = c.faults;
    Inventory inventory(controller, std::vector<uint8_t>(std::size_t{512} * 1024, 0xFF));
    EXPECT_STREQ(inventory.slot().chipNameText.data(), c.chip) << c.name;
    EXPECT_STREQ(inventory.slot().capacityText.data(), c.capacity) << c.name;
    EXPECT_TRUE(inventory.WindowClosed()) << c.name;
  }
}

// The grant is released before the window closes even when it never came.
// The controller window counts the register writes: opening the window
// writes its own, the grant routine three requests each withdrawn, and then
// the release follows.
TEST(DeviceInventory, AGrantThatNeverComesIsStillReleased) {
  ControllerJson controller;
  controller.faults = "\"grant\": \"never\"";
  // No content file here: only register writes are checked, not flash bytes.
  sim::TestMachine machine(MachineJson({controller}));
  DeviceTable devices;
  Scan584Dev(devices);
  ASSERT_EQ(devices.uc584Host, 1);
  DeviceSlot& slot = devices.slots[0];
  // Register writes seen by controller 0 so far.
  const auto writes = [&machine] { return machine.machine().AccessCounts(0).writes; };

  // Opening and unmapping a window alone measures how many writes an open costs, so the expected
  // total below does not hard-code it.
  const uint64_t beforeOpening = writes();
  SpiController probe;
  ASSERT_TRUE(SpiControllerInit(slot.bus, slot.device, slot.function, probe));
  UnmapMem(probe.window);
  const uint64_t openingWrites = writes() - beforeOpening;

  const uint64_t before = writes();
  ReadSPIROM(slot);
  // The open's writes, plus a request and a withdrawal for each of kGrantAttempts, plus the one
  // release.
  EXPECT_EQ(writes() - before, openingWrites + uint64_t{2} * kGrantAttempts + 1);
  // The grant register's request bit ends cleared, even though the grant never came.
  EXPECT_EQ(machine.machine().Window(0).Read(kSpiGrantRegister) & kSpiGrantRequest, 0);
  EXPECT_EQ(machine.machine().OpenMappings(), 0u);
  EXPECT_STREQ(slot.chipNameText.data(), "None");
}

TEST(DeviceInventory, RowsShowLocationRunningVersionChipAndCapacity) {
  DeviceTable devices;
  devices.uc584Host = 1;
  DeviceSlot& slot = devices.slots[0];
  slot.bus = 0x1A;
  // The running version is taken from the first 6 register bytes; the last two must not show.
  slot.fwVersionRegs = {0x25, 0x06, 0x13, 0x00, 0xBC, 0x00, 0x00, 0x00};
  SetSlotText(slot.chipNameText, "W25X40CL");
  SetSlotText(slot.capacityText, " 512 kb");
  RecordingRunDialog dialog;
  vFillDeviceRows(devices, dialog);
  // Bus 0x1A shows as "26" in decimal; device and function 0 show as "00".
  const std::vector<std::string> expected = {"26", "00", "00", "250613-00BC-00", "W25X40CL", " 512 kb"};
  for (int column = 1; column <= 6; ++column) {
    EXPECT_EQ(dialog.Cell(0, column),
              (RecordedCell{expected[static_cast<std::size_t>(column - 1)], CellKind::kWhite}));
  }
  // vFillDeviceRows never writes the status column; the operations fill it later.
  EXPECT_EQ(dialog.cells.count({0, kStatusColumn}), 0u);
}

TEST(DeviceInventory, NoControllerGivesOnePlaceholderRow) {
  DeviceTable devices;
  RecordingRunDialog dialog;
  // An empty table still yields one row, the placeholder.
  vFillDeviceRows(devices, dialog);
  EXPECT_EQ(dialog.rows, 1);
  for (int column = 1; column <= 7; ++column) {
    EXPECT_EQ(dialog.Cell(0, column).text, column <= 3 ? "na" : "None");
  }
}

}  // namespace
}  // namespace tamsel
