/*
 * Checks each record source against fixed inputs: the operation for mixes of the three keys,
 * outcomes for pass, refused and other statuses, and stored versions from good and malformed text.
 * It also checks a fully found slot, a chip that answered nothing, and an image's CRC-32.
 * FoundSlot builds the one slot that the slot tests start from.
 */
#include "files/record_sources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tamsel {
namespace {

// Each row sets the three keys and names the operation expected; on failure the keys are printed
// as digits, so the failing row is easy to find.
TEST(RecordSources, OperationFollowsTheRunsKeys) {
  const struct {
    uint8_t erase;
    uint8_t update;
    uint8_t registerOnly;
    RecordOperation operation;
  } cases[] = {
      {0, 0, 0, RecordOperation::kNone},
      {1, 0, 0, RecordOperation::kErase},
      {0, 1, 0, RecordOperation::kUpdate},
      {0, 1, 1, RecordOperation::kUpdate},  // the update key wins: the whole image is written
      {0, 0, 1, RecordOperation::kRegisterTable},
      {1, 1, 0, RecordOperation::kEraseAndUpdate},
      {1, 0, 1, RecordOperation::kEraseAndRegisterTable},
      {2, 2, 2, RecordOperation::kNone},  // only 1 means on
  };
  for (const auto& c : cases) {
    IniSettings ini;
    ini.erase_all_content_of_spi_flash_rom_only = c.erase;
    ini.update_qor_584_spi_flash_rom = c.update;
    ini.update_qor_584_spi_flash_rom_register_table_only = c.registerOnly;
    EXPECT_EQ(OperationOf(ini), c.operation) << int(c.erase) << int(c.update) << int(c.registerOnly);
  }
}

// Besides 5, 10 and 17, the table covers statuses next to them and far beyond them, and all of
// these must take the fail path.
TEST(RecordSources, OutcomeIsPassForThePassCodesNoneForARefusedBoard) {
  const struct {
    uint32_t status;
    BoardOutcome outcome;
  } cases[] = {{5, BoardOutcome::kPass},  {10, BoardOutcome::kPass}, {17, BoardOutcome::kNone},
               {0, BoardOutcome::kFail},  {9, BoardOutcome::kFail},  {13, BoardOutcome::kFail},
               {16, BoardOutcome::kFail}, {99, BoardOutcome::kFail}};
  for (const auto& c : cases) {
    EXPECT_EQ(OutcomeOf(c.status), c.outcome) << c.status;
  }
}

// "-50613_00_BC_00" has the right length but a sign that %x alone would read, and
// "250613_00_BC_0G" has the right length but a non-hex digit.
TEST(RecordSources, StoredVersionIsReadFromItsTextOnlyWhenItHoldsSixBytes) {
  EXPECT_EQ(StoredVersionOf("250613_00_BC_00"), (FirmwareVersion{0x25, 0x06, 0x13, 0x00, 0xBC, 0x00}));
  EXPECT_EQ(StoredVersionOf("241224_00_00_02"), (FirmwareVersion{0x24, 0x12, 0x24, 0x00, 0x00, 0x02}));
  for (const char* text :
       {"None", "", "250613_00_BC", "250613_00_BC_0G", "250613_00_BC_00_11", "-50613_00_BC_00"}) {
    EXPECT_FALSE(StoredVersionOf(text)) << text;
  }
}

// Eight version registers, two more than a FirmwareVersion holds, and stored text "None". The fill
// is therefore seen to drop the extra registers and to leave the stored version absent.
DeviceSlot FoundSlot() {
  DeviceSlot slot;
  slot.bus = 0x1A;
  slot.device = 2;
  slot.function = 3;
  slot.controller.vendorId = 0x1E9C;
  slot.controller.deviceId = 0x5845;
  slot.flash.desc.manufacturerId = 0xEF;
  slot.flash.desc.memoryType = 0x30;
  slot.flash.desc.capacityId = 0x13;
  slot.flash.desc.sizeKiB = 512;
  std::memcpy(slot.flash.desc.name.data(), "W25X40CL", 8);
  slot.flash.supported = 1;
  slot.fwVersionRegs = {0x25, 0x06, 0x13, 0x00, 0xBC, 0x00, 0x77, 0x88};
  SetSlotText(slot.flashFwVersionText, "None");
  return slot;
}

TEST(RecordSources, SlotGivesLocationIdsChipAndVersions) {
  BoardRecord record;
  FillFromSlot(record, 5, FoundSlot());
  EXPECT_EQ(record.slot, 5u);
  EXPECT_EQ(record.bus, 0x1A);
  EXPECT_EQ(record.device, 2);
  EXPECT_EQ(record.function, 3);
  EXPECT_EQ(record.vendorId, 0x1E9C);
  EXPECT_EQ(record.deviceId, 0x5845);
  EXPECT_EQ(record.chip, (ChipRecord{{0xEF, 0x30, 0x13}, "W25X40CL", 512, true}));
  EXPECT_EQ(record.runningBefore, (FirmwareVersion{0x25, 0x06, 0x13, 0x00, 0xBC, 0x00}));
  EXPECT_FALSE(record.storedBefore);
}

// The record's chip is set first, so an absent chip afterwards proves that FillFromSlot reset it
// rather than merely left it empty.
TEST(RecordSources, ChipThatAnsweredNothingIsLeftOut) {
  for (const uint8_t id : {uint8_t{0x00}, uint8_t{0xFF}}) {
    DeviceSlot slot = FoundSlot();
    slot.flash.desc.manufacturerId = slot.flash.desc.memoryType = slot.flash.desc.capacityId = id;
    BoardRecord record;
    record.chip = ChipRecord{};
    FillFromSlot(record, 0, slot);
    EXPECT_FALSE(record.chip) << int(id);
  }
}

TEST(RecordSources, ImageIsNamedWithItsSizeAndCrc32) {
  const std::string bytes = "123456789";
  const ImageRecord image =
      ImageRecordOf("A.ROM", std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // 9 bytes and 0xCBF43926, the standard CRC-32 check value for the ASCII digits 1 to 9.
  EXPECT_EQ(image, (ImageRecord{"A.ROM", 9, 0xCBF43926}));
}

}  // namespace
}  // namespace tamsel
