/*
 * Tests loading and storing of the settings file against the default file carried in the source
 * tree, files written into scratch directories, read-only files and a full tmpfs. LoadText writes
 * a text under the real file name and loads it into a fresh Loaded. The parameterised
 * IniReaderRules suite runs one ReaderCase per line rule: the text, the expected result, and a
 * lambda that checks the loaded record. A TraceCapture is opened before each call whose trace
 * lines the test looks for.
 */
#include "files/ini_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/small_tmpfs.h"
#include "platform/scratch_directory.h"
#include "platform/trace_capture.h"

namespace tamsel {
namespace {

// Its size is pinned to 531 bytes by the first test, so any change to the carried file shows up
// there before the value checks.
const std::string kDefaultIniPath = std::string(TAMSEL_SOURCE_DIR) + "/resources/584upd.ini";

// Holds the result together with both outputs, so a case can check the record and restriction even
// after a false load.
struct Loaded {
  bool result = false;
  IniSettings ini;
  VersionRestriction restriction;
};

// Always uses the real file name; a second write in the same directory replaces the first text.
Loaded LoadText(const ScratchDirectory& dir, const std::string& text) {
  dir.Write("584upd.ini", text);
  Loaded loaded;
  loaded.result = LoadINIFile(dir.Path("584upd.ini"), loaded.ini, loaded.restriction);
  return loaded;
}

TEST(LoadINIFile, CarriedDefaultGivesItsValuesAndFalseForTwentyNineLines) {
  // The default has 29 non-empty lines, more than 20, so the load returns false even though every
  // value is applied.
  ASSERT_EQ(std::filesystem::file_size(kDefaultIniPath), 531u);
  TraceCapture trace;
  Loaded loaded;
  loaded.result = LoadINIFile(kDefaultIniPath, loaded.ini, loaded.restriction);
  EXPECT_FALSE(loaded.result);
  const IniSettings& ini = loaded.ini;
  // The "ini path" key is recognised but never stored, so the field stays empty.
  EXPECT_EQ(FixedTextView(ini.iniPath), "");
  EXPECT_EQ(FixedTextView(ini.load_fw), "*.ROM");
  EXPECT_EQ(ini.update_qor_584_spi_flash_rom, 1);
  EXPECT_EQ(ini.erase_all_content_of_spi_flash_rom_only, 0);
  EXPECT_EQ(ini.update_qor_584_spi_flash_rom_register_table_only, 0);
  EXPECT_EQ(ini.dont_update_customer_configuration_table, 0);
  EXPECT_EQ(ini.dont_update_firmware_record_table, 0);
  EXPECT_EQ(ini.ucEnArgs, 0);
  EXPECT_EQ(FixedTextView(ini.ucArgs), "241224000002");
  EXPECT_EQ(loaded.restriction.m_bLimitFWVer, 0);
  EXPECT_EQ(loaded.restriction.strLimitFWVer, "241224000002");
  for (std::size_t device = 0; device < kIniDeviceCount; ++device) {
    // Only DEV 0 and DEV 1 are set in the default file.
    EXPECT_EQ(ini.DEV[device], device < 2 ? 1 : 0) << device;
  }
  EXPECT_EQ(ini.savelog_enable, 1);
  EXPECT_EQ(FixedTextView(ini.savelog_path), "SampleLog.csv");
  EXPECT_TRUE(trace.Contains("ucTotalINICountLine : 29 , dwErrorCode"));
  EXPECT_TRUE(trace.Contains("m_bLimitFWVer:[0] m_pINI.ucEnArgs:[0], strItemValue=[0]"));
  EXPECT_TRUE(trace.Contains("m_pINI.ucArgs:[241224000002] strItemValue:[241224000002]"));
  // TRACE_ERR lines carry the "ERR::" prefix ahead of the routine tag, which tells them apart from
  // TRACE_MSG lines.
  EXPECT_TRUE(trace.Contains("ERR::CTamselDlg::LoadINIFile:"));
  EXPECT_TRUE(trace.Contains("strLimitFWVer:[241224000002]"));
}

// The exact bytes the store writes: CR LF line ends, section titles, two blank lines and no
// restriction keys, which makes 29 lines, 27 of them non-empty.
const char kStoredDefaultText[] =
    "ini path=/work/584upd.ini\r\n"
    "\r\n"
    "[fw_update_function]\r\n"
    "load_fw=*.ROM\r\n"
    "erase_all_content_of_spi_flash_rom_only=0\r\n"
    "update_qor_584_spi_flash_rom=1\r\n"
    "don't_update_customer_configuration_table=0\r\n"
    "don't_update_firmware_record_table=0\r\n"
    "update_qor_584_spi_flash_rom_register_table_only=0\r\n"
    "DEV 0=1\r\nDEV 1=1\r\nDEV 2=0\r\nDEV 3=0\r\nDEV 4=0\r\nDEV 5=0\r\nDEV 6=0\r\nDEV 7=0\r\n"
    "DEV 8=0\r\nDEV 9=0\r\nDEV 10=0\r\nDEV 11=0\r\nDEV 12=0\r\nDEV 13=0\r\nDEV 14=0\r\nDEV 15=0\r\n"
    "[LOG]\r\n"
    "savelog_enable=1\r\n"
    "savelog_path=SampleLog.csv\r\n"
    "\r\n";

TEST(StoreINIFile, WritesTheTwentyNineLinesAndLoadsBackTheSameRecord) {
  ScratchDirectory dir;
  Loaded defaults;
  // The result is not checked: it is false for the 29-line default, yet the record is filled.
  LoadINIFile(kDefaultIniPath, defaults.ini, defaults.restriction);
  SetFixedText(defaults.ini.iniPath, "/work/584upd.ini");
  ASSERT_TRUE(StoreINIFile(dir.Path("584upd.ini"), defaults.ini));
  EXPECT_EQ(dir.Read("584upd.ini"), kStoredDefaultText);

  TraceCapture trace;
  // Preloaded with values that a file without restriction keys must leave as they are.
  VersionRestriction untouched{1, "KEEP"};
  IniSettings again;
  // The 27 non-empty lines exceed the limit, so the load is false while every value is still
  // applied.
  EXPECT_FALSE(LoadINIFile(dir.Path("584upd.ini"), again, untouched));  // 27 lines > 20
  EXPECT_TRUE(trace.Contains("ucTotalINICountLine : 27"));
  IniSettings expected = defaults.ini;
  expected.iniPath = {};  // never read from the file
  expected.ucEnArgs = 0;  // the restriction keys are not stored
  expected.ucArgs = {};
  // Compared as raw bytes over the whole record, so every field, fixed text buffers included, must
  // match.
  EXPECT_EQ(std::memcmp(&again, &expected, sizeof(IniSettings)), 0);
  EXPECT_EQ(untouched.m_bLimitFWVer, 1);
  EXPECT_EQ(untouched.strLimitFWVer, "KEEP");
}

TEST(StoreINIFile, ReplacesAnExistingFileWhole) {
  ScratchDirectory dir;
  // Longer than the stored text, so a write that only overwrote the start would leave x characters
  // behind.
  dir.Write("584upd.ini", std::string(5000, 'x'));
  IniSettings ini;
  // The largest byte value, which must come out as decimal "255".
  ini.DEV[15] = 255;
  ASSERT_TRUE(StoreINIFile(dir.Path("584upd.ini"), ini));
  const std::string text = dir.Read("584upd.ini");
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_NE(text.find("DEV 15=255\r\n[LOG]\r\n"), std::string::npos);
}

TEST(StoreINIFile, FailsWithTraceWhereTheFileCannotBeCreated) {
  ScratchDirectory dir;
  // A directory at the file's path cannot be opened as a file for writing.
  std::filesystem::create_directory(dir.Path("584upd.ini"));
  TraceCapture trace;
  IniSettings ini;
  EXPECT_FALSE(StoreINIFile(dir.Path("584upd.ini"), ini));
  EXPECT_TRUE(trace.Contains("StoreINIFile: strINIFilePath open failed : " + dir.Path("584upd.ini")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("584upd.ini")));  // a directory is never deleted
  // The parent directory does not exist, so creation fails there too.
  EXPECT_FALSE(StoreINIFile(dir.Path("missing/584upd.ini"), ini));
}

TEST(StoreINIFile, ReadOnlyFileIsNeitherDeletedNorReplaced) {
  ScratchDirectory dir;
  dir.Write("584upd.ini", "kept");
  // Owner read only, so opening for writing fails.
  std::filesystem::permissions(dir.Path("584upd.ini"), std::filesystem::perms::owner_read);
  TraceCapture trace;
  EXPECT_FALSE(StoreINIFile(dir.Path("584upd.ini"), IniSettings{}));
  EXPECT_EQ(dir.Read("584upd.ini"), "kept");
  EXPECT_TRUE(trace.Contains("StoreINIFile: strINIFilePath"));
}

TEST(StoreINIFile, FullDiskFailsWithTraceAndLeavesNoHalfFile) {
  // A 4 KiB tmpfs is filled before the store; the 254-character load_fw keeps the text from
  // fitting even in a small leftover space.
  SmallTmpfs disk("size=4k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  disk.Fill();
  TraceCapture trace;
  IniSettings ini;
  SetFixedText(ini.load_fw, std::string(254, 'p'));
  EXPECT_FALSE(StoreINIFile(disk.Path("584upd.ini"), ini));
  EXPECT_TRUE(trace.Contains("StoreINIFile: strINIFilePath"));
  // The trace carries the system error number of the failed write.
  EXPECT_TRUE(trace.Contains("dwErrorCode 28"));
  // Passes when there is either no file or an empty one.
  EXPECT_FALSE(std::filesystem::exists(disk.Path("584upd.ini")) &&
               std::filesystem::file_size(disk.Path("584upd.ini")) > 0);
}

// The name becomes the test name through the lambda at the end of the instantiation.
struct ReaderCase {
  const char* name;
  std::string text;
  bool result;
  std::function<void(const Loaded&)> check;
};

class IniReaderRules : public testing::TestWithParam<ReaderCase> {};

TEST_P(IniReaderRules, Apply) {
  ScratchDirectory dir;
  const Loaded loaded = LoadText(dir, GetParam().text);
  EXPECT_EQ(loaded.result, GetParam().result);
  GetParam().check(loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IniReaderRules,
    testing::Values(
        ReaderCase{"CapitalKeyBlanksAndComment", "LOAD_FW  =  C:\\fw\\a.rom  //note\r\n", true,
                   [](const Loaded& l) { EXPECT_EQ(FixedTextView(l.ini.load_fw), "C:\\fw\\a.rom"); }},
        ReaderCase{"SlashCutsAValue", "savelog_path=logs/day.csv\n", true,
                   [](const Loaded& l) { EXPECT_EQ(FixedTextView(l.ini.savelog_path), "logs"); }},
        ReaderCase{"NumbersKeepLowEightBits",
                   "DEV 0=257\nDEV 1=abc\nDEV 2=-1\nDEV 3=+7x\nDEV 4=99999999999999999999\n", true,
                   [](const Loaded& l) {
                     // "257" keeps the low 8 bits, giving 1; "abc" has no digits, giving 0; "-1"
                     // wraps to 255; "+7x" stops at the x, giving 7.
                     EXPECT_EQ(l.ini.DEV[0], 1);
                     EXPECT_EQ(l.ini.DEV[1], 0);
                     EXPECT_EQ(l.ini.DEV[2], 255);
                     EXPECT_EQ(l.ini.DEV[3], 7);
                     EXPECT_EQ(l.ini.DEV[4], 255);  // 10^20 - 1 modulo 256
                   }},
        ReaderCase{"DeviceKeyWithoutBlankIsUnknown", "DEV 5=1\nDEV5=0\n", false,
                   [](const Loaded& l) { EXPECT_EQ(l.ini.DEV[5], 1); }},
        ReaderCase{"SecondValueWins", "load_fw=long/name.rom\nload_fw=ab\nDEV 9=1\nDEV 9=0\n", true,
                   [](const Loaded& l) {
                     // The later line wins; "long/name.rom" was first cut to "long", and "ab" then
                     // replaced it with no tail left behind.
                     EXPECT_EQ(FixedTextView(l.ini.load_fw), "ab");
                     EXPECT_EQ(l.ini.DEV[9], 0);
                   }},
        ReaderCase{"EmptyLinesAreNotCounted",
                   std::string(40, '\n') + "DEV 0=1\r\n\r\n\r\n" +
                       [] {
                         // The 40 leading LFs and the CR LF blank lines are not counted; i % 16
                         // gives DEV 1 to 15 and then DEV 0 to 2, so with the first DEV 0 line
                         // there are 19 counted lines.
                         std::string s;
                         for (int i = 1; i < 19; ++i) s += "DEV " + std::to_string(i % 16) + "=1\n";
                         return s;
                       }(),
                   true, [](const Loaded& l) { EXPECT_EQ(l.ini.DEV[0], 1); }},
        ReaderCase{"TwentyRecognisedLinesLoadTrue",
                   [] {
                     // The blank line after each DEV line and the one after the first title add
                     // nothing to the count.
                     std::string s = "[fw_update_function]\r\n\r\n[LOG]\r\nini path=x\r\n";
                     for (int i = 0; i < 16; ++i) s += "DEV " + std::to_string(i) + "=1\r\n\r\n";
                     return s;
                   }(),
                   true, [](const Loaded& l) { EXPECT_EQ(l.ini.DEV[15], 1); }},
        ReaderCase{
            "TwentyOneLinesLoadFalseButKeepValues",
            [] {
              // Five non-empty lines plus 16 DEV lines make 21, one over the limit.
              std::string s =
                  "[fw_update_function]\r\n[LOG]\r\nini path=x\r\nload_fw=a.rom\r\nsavelog_enable=1\r\n";
              for (int i = 0; i < 16; ++i) s += "DEV " + std::to_string(i) + "=1\r\n";
              return s;
            }(),
            false,
            [](const Loaded& l) {
              // Values read before the limit was found to be exceeded are kept.
              EXPECT_EQ(FixedTextView(l.ini.load_fw), "a.rom");
              EXPECT_EQ(l.ini.savelog_enable, 1);
            }},
        ReaderCase{"IniPathIsNeverTaken", "ini path=/elsewhere.ini\n", true,
                   [](const Loaded& l) { EXPECT_EQ(FixedTextView(l.ini.iniPath), ""); }},
        ReaderCase{"RestrictionKeysSetTheDialogMembers",
                   "enable_CommandLineArgs=1\nCommandLineArgs= 2506XX00bc00 \n", true,
                   [](const Loaded& l) {
                     // The blanks around the version text are trimmed before it is stored.
                     EXPECT_EQ(l.ini.ucEnArgs, 1);
                     EXPECT_EQ(l.restriction.m_bLimitFWVer, 1);
                     EXPECT_EQ(l.restriction.strLimitFWVer, "2506XX00bc00");
                   }},
        ReaderCase{"LongValuesAreCutTo254",
                   "load_fw=" + std::string(std::size_t{10} << 20, 'p') + "\n" +
                       "savelog_path=" + std::string(300, 's'),
                   true,
                   [](const Loaded& l) {
                     // The 10 MiB value is cut to 64 KiB when read and then to 254 characters when
                     // stored; savelog_path has no final LF, so Finish applies it.
                     EXPECT_EQ(FixedTextView(l.ini.load_fw), std::string(254, 'p'));
                     EXPECT_EQ(FixedTextView(l.ini.savelog_path), std::string(254, 's'));
                   }},
        ReaderCase{"TenMegabyteLineWithoutEqualsIsUnknown",
                   std::string(std::size_t{10} << 20, 'k') + "\nDEV 3=1", false,
                   [](const Loaded& l) { EXPECT_EQ(l.ini.DEV[3], 1); }},
        ReaderCase{"BinaryGarbageIsUnknown", std::string("\x01\xff\x00=\x80\x7f\r\r\n\xfe", 10), false,
                   [](const Loaded& l) { EXPECT_EQ(FixedTextView(l.ini.load_fw), ""); }},
        ReaderCase{"WhiteSpaceOnlyLineCountsAndIsUnknown", " \t\r\n", false, [](const Loaded&) {}}),
    [](const testing::TestParamInfo<ReaderCase>& param) { return std::string(param.param.name); });

// Covers both a path that does not exist and a directory that cannot be opened as a file.
TEST(LoadINIFile, MissingOrDirectoryClearsTheRecordWithTrace) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.Path("dir.ini"));
  for (const std::string& path : {dir.Path("absent.ini"), dir.Path("dir.ini")}) {
    TraceCapture trace;
    IniSettings ini;
    // Earlier contents that a failed load must wipe.
    ini.DEV[3] = 1;
    SetFixedText(ini.load_fw, "old");
    VersionRestriction restriction;
    EXPECT_FALSE(LoadINIFile(path, ini, restriction));
    const IniSettings cleared{};
    // The whole record must equal a zeroed one, not only the fields that were set.
    EXPECT_EQ(std::memcmp(&ini, &cleared, sizeof(IniSettings)), 0);
    EXPECT_EQ(FixedTextView(ini.load_fw), "");
    EXPECT_TRUE(trace.Contains("LoadINIFile: strINIFilePath : " + path + " , dwErrorCode")) << path;
  }
}

// "-256" gives 0 because its low 8 bits are 0, and "1 2" gives 1 because reading stops at the
// blank.
TEST(ParseIniNumber, ReadsLikeAtoiAndKeepsLowBits) {
  const struct {
    const char* text;
    uint8_t value;
  } cases[] = {{"0", 0},  {"1", 1}, {"255", 255}, {"256", 0},    {"257", 1}, {"-1", 255}, {"-256", 0},
               {"+3", 3}, {"", 0},  {"-", 0},     {"12abc", 12}, {"x1", 0},  {"1 2", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIniNumber(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace tamsel
