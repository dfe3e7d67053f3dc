/*
 * Checks every text form against two byte patterns and the firmware version read from built
 * images. It also checks the option ROM revision, which is found through a little-endian PCI data
 * pointer at 0x18 and 0x19 and sits 0x12 (minor) and 0x13 (major) bytes past it.
 */
#include "image/version_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "image/image_layout.h"
#include "image/option_rom.h"
#include "imagegen/image_builder.h"

namespace tamsel {
namespace {

using Version = std::array<uint8_t, 6>;

TEST(VersionTextTest, EveryFormOfTheSixBytes) {
  struct Case {
    Version bytes;
    const char* running;
    const char* report;
    const char* log;
    const char* stored;
  };
  const Case cases[] = {
      {{0x25, 0x06, 0x13, 0x00, 0xBC, 0x00},
       "250613-00BC-00",
       "25061300BC00",
       "25061300bc00",
       "250613_00_BC_00"},
      {{0x00, 0x01, 0x02, 0x0A, 0x0B, 0xFF},
       "000102-0A0B-FF",
       "0001020A0BFF",
       "0001020a0bff",
       "000102_0A_0B_FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatRunningFwVersion(c.bytes), c.running);
    EXPECT_EQ(FormatReportFwVersion(c.bytes), c.report);
    EXPECT_EQ(FormatLogFwVersion(c.bytes), c.log);
    EXPECT_EQ(FormatStoredFwVersion(c.bytes), c.stored);
    // The stored form with its underscores removed must equal the report form, because the
    // restriction compares a stored version in that form.
    EXPECT_EQ(RemoveUnderscores(FormatStoredFwVersion(c.bytes)), c.report);
  }
}

TEST(VersionTextTest, RemovingUnderscoresLeavesOtherTextAlone) {
  EXPECT_EQ(RemoveUnderscores("None"), "None");
  EXPECT_EQ(RemoveUnderscores(""), "");
  EXPECT_EQ(RemoveUnderscores("__a_b__"), "ab");
}

// The firmware an image carries, as the flash will hold it: the later of
// two firmware areas counts, and an image without one carries none.
TEST(VersionTextTest, ImageFirmwareVersion) {
  ImageOptions two;
  two.secondFirmware = FirmwareAreaOptions{0x28000, 0x8000, {0x26, 0x01, 0x02, 0x00, 0xBC, 0x01}};
  std::vector<uint8_t> noArea = BuildImage();
  // Zeroing the firmware-area entry leaves an image that names no firmware area.
  WriteLe32(noArea, kFirmwareAreaEntryOffset, 0);
  std::vector<uint8_t> cut = BuildImage();
  // The image now ends three bytes past 0x1E010, and the case expects this to cut the version
  // bytes off.
  cut.resize(0x1E010 + 3);
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    const char* version;
  } cases[] = {
      {"default", BuildImage(), "25061300BC00"},
      {"two areas", BuildImage(two), "26010200BC01"},
      {"no firmware area", noArea, "None"},
      {"version cut off", cut, "None"},
      {"empty", {}, "None"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageFwVersion(c.image), c.version) << c.name;
  }
}

TEST(VersionTextTest, OptionRomVersion) {
  EXPECT_EQ(FormatOptionRomVersion(0x01, 0x6A), "1.6a");
  EXPECT_EQ(FormatOptionRomVersion(0x00, 0x05), "0.05");
  EXPECT_EQ(FormatOptionRomVersion(0x1F, 0xFF), "1f.ff");
}

// A zero-filled read of kOptionRomReadSize bytes, with the PCI data pointer stored low byte first
// at 0x18.
std::vector<uint8_t> RomWithPciDataAt(uint16_t pointer) {
  std::vector<uint8_t> rom(kOptionRomReadSize, 0);
  rom[0x18] = static_cast<uint8_t>(pointer);
  rom[0x19] = static_cast<uint8_t>(pointer >> 8);
  return rom;
}

TEST(OptionRomTest, RevisionIsFoundThroughThePciDataPointer) {
  std::vector<uint8_t> rom = RomWithPciDataAt(0x1C);
  // Minor 0x6A at pointer+0x12 and major 0x01 at pointer+0x13 give "1.6a".
  rom[0x1C + 0x12] = 0x6A;
  rom[0x1C + 0x13] = 0x01;
  EXPECT_EQ(OptionRomVersionText(rom), "1.6a");
}

TEST(OptionRomTest, RevisionOutsideTheFirst64BytesIsInvalid) {
  struct Case {
    uint16_t pointer;
    const char* text;
  };
  const Case cases[] = {
      {0x2C, "0.00"},                         // revision bytes at 0x3E and 0x3F: the last two read
      {0x2D, "Invalid"},                      // major at 0x40
      {0x2E, "Invalid"},                      // minor at 0x40
      {0x8000, "Invalid"}, {0xFFEE, "0.00"},  // 16-bit wrap: the revision bytes are at 0x00 and 0x01
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OptionRomVersionText(RomWithPciDataAt(c.pointer)), c.text) << std::hex << c.pointer;
  }
}

TEST(OptionRomTest, ShortReadsAreInvalidAndLongerOnesLookAtTheFirst64Bytes) {
  // An empty read has no pointer to follow.
  EXPECT_EQ(OptionRomVersionText({}), "Invalid");
  std::vector<uint8_t> rom = RomWithPciDataAt(0x30);
  // Pointer 0x30 puts the revision at 0x42 and 0x43. That is past byte 0x3F, so the result is
  // "Invalid" even though the longer read holds those bytes.
  rom.resize(0x100, 0x11);
  EXPECT_EQ(OptionRomVersionText(rom), "Invalid");
  // Now the read is shorter than 64 bytes.
  rom.resize(0x30);
  EXPECT_EQ(OptionRomVersionText(rom), "Invalid");
}

// A ROM address of zero or of all ones means no ROM; any other value counts as one.
TEST(OptionRomTest, ZeroAndErasedAddressesMeanNoRom) {
  EXPECT_FALSE(HasOptionRom(0));
  EXPECT_FALSE(HasOptionRom(0xFFFFFFFF));
  EXPECT_TRUE(HasOptionRom(0x30000));
}

}  // namespace
}  // namespace tamsel
