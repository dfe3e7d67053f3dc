/*
 * Tests extraction and removal of carried files in scratch directories, using a fixture table of
 * six small blocks whose spans point into the fixture's own strings. Each test changes the table
 * or the target to force one outcome. It then checks which files exist, what TraceCapture recorded
 * and what failure text came back. The last test runs the same path on the table linked into the
 * program.
 */
#include "files/embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/built_in_files.h"
#include "files/small_tmpfs.h"
#include "image/image_verify.h"
#include "platform/scratch_directory.h"
#include "platform/system_error.h"
#include "platform/trace_capture.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// A view of the string's bytes, not a copy; the string must outlive every block made from it.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Copies a block's bytes into a string, NULs included.
std::string Text(std::span<const uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Every name extraction writes with the fixture table; the image's name comes from the name
// block's text.
const char* const kWrittenNames[] = {"QorIo.sys", "QorIo64.sys", "584upd.ini", "1300BC00.ROM",
                                     "devconAMD64.exe"};

// A small table of distinct contents in the carried order.
class EmbeddedFilesTest : public testing::Test {
 protected:
  // contents is declared before blocks, so its strings exist when blocks takes views of them; the
  // name block holds 16 bytes, the last two NUL, which the traces report as dwLen 16.
  EmbeddedFilesTest()
      : contents{"driver32",    "driver64", "settings\r\n", std::string("1300BC00.ROM\r\n\0\0", 16),
                 "image bytes", "console"},
        blocks{{kBlockDriver32, Bytes(contents[0])},      {kBlockDriver64, Bytes(contents[1])},
               {kBlockSettings, Bytes(contents[2])},      {kBlockFirmwareName, Bytes(contents[3])},
               {kBlockFirmwareImage, Bytes(contents[4])}, {kBlockDeviceConsole, Bytes(contents[5])}} {}

  EmbeddedTable Table() const { return blocks; }
  // A copy of the table without the given id; its views still point into contents.
  std::vector<EmbeddedBlock> Without(uint16_t id) const {
    std::vector<EmbeddedBlock> table;
    for (const EmbeddedBlock& block : blocks) {
      if (block.id != id) table.push_back(block);
    }
    return table;
  }

  ScratchDirectory dir;
  std::vector<std::string> contents;
  std::vector<EmbeddedBlock> blocks;
};

TEST_F(EmbeddedFilesTest, ExtractWritesFiveByteIdenticalFilesAndRemovalLeavesNone) {
  // A settings file already present must be replaced by the carried one, and a foreign file must
  // survive removal.
  dir.Write("584upd.ini", "an operator's own settings");
  dir.Write("keep.txt", "not ours");
  TraceCapture trace;
  std::string name;
  ASSERT_TRUE(vExtractResourceFiles(Table(), dir.dir(), name));
  EXPECT_EQ(name, "1300BC00.ROM");
  EXPECT_EQ(dir.Read("QorIo.sys"), contents[0]);
  EXPECT_EQ(dir.Read("QorIo64.sys"), contents[1]);
  EXPECT_EQ(dir.Read("584upd.ini"), contents[2]);
  EXPECT_EQ(dir.Read("1300BC00.ROM"), contents[4]);
  EXPECT_EQ(dir.Read("devconAMD64.exe"), contents[5]);
  EXPECT_TRUE(trace.Contains("CTamselDlg::vExtractResourceFiles:"));
  // lpFwName shows the block's text up to its NUL with the line end, while m_strFWBinFile is cut
  // after ROM.
  EXPECT_TRUE(trace.Contains("m_strFWBinFile: 1300BC00.ROM, lpFwName: 1300BC00.ROM\r\n, dwLen: 16"));
  EXPECT_TRUE(trace.Contains("restore FW.rom to 1300BC00.ROM"));

  EXPECT_TRUE(vRemoveExtractedFiles(Table(), dir.dir()));
  for (const char* written : kWrittenNames) {
    EXPECT_FALSE(fs::exists(dir.Path(written))) << written;
  }
  EXPECT_TRUE(fs::exists(dir.Path("keep.txt")));
  EXPECT_TRUE(trace.Contains(":  !!! strLine: 1300BC00.ROM, lpFwName: 1300BC00.ROM\r\n, dwLen: 16"));
  // Removing again, with everything gone, does nothing and still succeeds.
  EXPECT_TRUE(vRemoveExtractedFiles(Table(), dir.dir()));
}

TEST_F(EmbeddedFilesTest, ExtractionStopsAtTheFirstMissingBlock) {
  struct Case {
    uint16_t missing;
    std::vector<std::string> written;
    const char* trace;
  };
  // Each case drops one block and lists the files written before extraction stops. Missing driver
  // 32 writes nothing, since it is first. Missing name or image both leave three files, since the
  // image is written only after both are found.
  const Case cases[] = {
      {kBlockDriver32, {}, "ERR::ExtractAndWriteResource:"},
      {kBlockSettings, {"QorIo.sys", "QorIo64.sys"}, "FindResource(132) failed. Error: 2"},
      {kBlockFirmwareName, {"QorIo.sys", "QorIo64.sys", "584upd.ini"}, "FindResource fail: 2"},
      {kBlockFirmwareImage, {"QorIo.sys", "QorIo64.sys", "584upd.ini"}, "FindResource fail: 2"},
      {kBlockDeviceConsole,
       {"QorIo.sys", "QorIo64.sys", "584upd.ini", "1300BC00.ROM"},
       "FindResource(135) failed"},
  };
  for (const Case& c : cases) {
    // A fresh directory per case, so one case's files never count in the next.
    ScratchDirectory target;
    const std::vector<EmbeddedBlock> table = Without(c.missing);
    TraceCapture trace;
    std::string name;
    EXPECT_FALSE(vExtractResourceFiles(table, target.dir(), name)) << c.missing;
    std::size_t present = 0;
    for (const char* written : kWrittenNames) {
      // All written names are counted, so a file written past the failure would break the count.
      present += fs::exists(target.Path(written)) ? 1 : 0;
    }
    EXPECT_EQ(present, c.written.size()) << c.missing;
    for (const std::string& written : c.written) {
      EXPECT_TRUE(fs::exists(target.Path(written))) << c.missing << " " << written;
    }
    EXPECT_TRUE(trace.Contains(c.trace)) << c.missing;
  }
}

TEST_F(EmbeddedFilesTest, EmptyBlockAndUnwritableTargetAreTraced) {
  const std::string empty;
  // blocks[0] is driver 32; its bytes now view an empty string, which extraction refuses.
  blocks[0].bytes = Bytes(empty);
  TraceCapture trace;
  EXPECT_EQ(ExtractAndWriteResource(Table(), kBlockDriver32, dir.dir(), "QorIo.sys"), 0);
  EXPECT_TRUE(trace.Contains("Invalid resource data or size. ID: 131"));

  // A directory at the target's name makes the write fail with the is-a-directory error, whose
  // text the trace must carry.
  fs::create_directory(dir.Path("QorIo64.sys"));
  EXPECT_EQ(ExtractAndWriteResource(Table(), kBlockDriver64, dir.dir(), "QorIo64.sys"), 0);
  EXPECT_TRUE(trace.Contains("Failed to write file: " + dir.Path("QorIo64.sys") +
                             ". Reason: " + SystemErrorText(kSystemErrorIsDirectory)));
  // A target directory that does not exist also gives 0.
  EXPECT_EQ(ExtractAndWriteResource(Table(), kBlockDriver64, dir.Path("missing"), "QorIo64.sys"), 0);
}

// Start-up tells the operator the first carried file that could not be
// written, not what later went missing because of it.
TEST_F(EmbeddedFilesTest, FailureSaysWhichFileCouldNotBeWrittenAndWhy) {
  // Driver 32 is written first, so the directory in place of driver 64 is the first failure and
  // the text must name it.
  fs::create_directory(dir.Path("QorIo64.sys"));
  std::string name;
  std::string failure;
  EXPECT_FALSE(vExtractResourceFiles(Table(), dir.dir(), name, &failure));
  EXPECT_EQ(failure, "cannot write the carried file " + dir.Path("QorIo64.sys") + ": " +
                         SystemErrorText(kSystemErrorIsDirectory));
}

TEST_F(EmbeddedFilesTest, FullDiskStopsTheExtractionWithTraceAndNoHalfFile) {
  // An 8k tmpfs that is filled, so the first write runs out of space; skipped where no tmpfs can
  // be mounted.
  SmallTmpfs disk("size=8k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  disk.Fill();
  const std::string big(std::size_t{64} * 1024, 'd');
  // A 64 KiB driver 32 block cannot fit, so the very first file fails.
  blocks[0].bytes = Bytes(big);
  TraceCapture trace;
  std::string name;
  EXPECT_FALSE(vExtractResourceFiles(Table(), disk.dir(), name));
  EXPECT_TRUE(trace.Contains("Failed to write file: " + disk.Path("QorIo.sys") +
                             ". Reason: No space left on device"));
  // The partial file must be gone, and extraction must stop before driver 64.
  EXPECT_FALSE(fs::exists(disk.Path("QorIo.sys")));
  EXPECT_FALSE(fs::exists(disk.Path("QorIo64.sys")));
}

TEST_F(EmbeddedFilesTest, RemovalWithoutTheNameBlockKeepsImageAndTool) {
  std::string name;
  ASSERT_TRUE(vExtractResourceFiles(Table(), dir.dir(), name));
  TraceCapture trace;
  // Removal returns false, yet the fixed names deleted before the lookup are already gone.
  EXPECT_FALSE(vRemoveExtractedFiles(Without(kBlockFirmwareName), dir.dir()));
  EXPECT_TRUE(trace.Contains("CTamselDlg::vRemoveExtractedFiles:"));
  EXPECT_FALSE(fs::exists(dir.Path("584upd.ini")));
  EXPECT_TRUE(fs::exists(dir.Path("1300BC00.ROM")));
  EXPECT_TRUE(fs::exists(dir.Path("devconAMD64.exe")));
}

// A NUL cuts the text before the ROM search ("AB\0.ROM" gives "AB"), only the first ROM is kept,
// lowercase "rom" falls back to the line end, and an empty block gives an empty name.
TEST(FirmwareNameFromBlock, KeepsTheTextThroughTheFirstRom) {
  const struct {
    std::string text;
    const char* name;
  } cases[] = {{"1300BC00.ROM\r\n", "1300BC00.ROM"},
               {std::string("A.ROM\r\n\0\0\0", 10), "A.ROM"},
               {"x.ROM.ROM", "x.ROM"},
               {"lower.rom\r\n", "lower.rom"},
               {std::string("AB\0.ROM", 7), "AB"},
               {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(FirmwareNameFromBlock(Bytes(c.text)), c.name) << c.text;
  }
}

// The blocks linked into the program match their build inputs.
TEST(BuiltInEmbeddedFiles, CarryTheBuildInputsByteForByte) {
  const EmbeddedTable table = BuiltInEmbeddedFiles();
  // Six blocks, one per block id declared in the header.
  ASSERT_EQ(table.size(), 6u);
  const auto block = [&](uint16_t id) {
    const EmbeddedBlock* found = FindEmbeddedBlock(table, id);
    EXPECT_NE(found, nullptr) << id;
    return found != nullptr ? Text(found->bytes) : std::string();
  };
  const std::string resources = std::string(TAMSEL_SOURCE_DIR) + "/resources/";
  EXPECT_EQ(block(kBlockSettings).size(), 531u);
  EXPECT_EQ(block(kBlockSettings), ScratchDirectory::ReadFile(resources + "584upd.ini"));
  EXPECT_EQ(block(kBlockFirmwareName), "1300BC00.ROM\r\n");
  const std::string image = block(kBlockFirmwareImage);
  EXPECT_EQ(image, ScratchDirectory::ReadFile(TAMSEL_CARRIED_IMAGE));
  // Only when the carried image is the embed directory's default_image.rom are its size, its
  // verification and six bytes at a fixed offset checked.
  const bool generated =
      std::string(TAMSEL_CARRIED_IMAGE) == std::string(TAMSEL_EMBED_DIR) + "/default_image.rom";
  EXPECT_EQ(BuiltInImageKind(), generated ? CarriedImageKind::kStandIn : CarriedImageKind::kFirmware);
  if (generated) {
    ASSERT_EQ(image.size(), 262144u);
    EXPECT_TRUE(QOR7740VerifySpiRomFile(reinterpret_cast<const uint8_t*>(image.data()), 262144));
    EXPECT_EQ(image.substr(0x1E010, 6), std::string("\x25\x06\x13\x00\xBC\x00", 6));
  }
  for (const uint16_t id : {kBlockDriver32, kBlockDriver64, kBlockDeviceConsole}) {
    EXPECT_FALSE(block(id).empty()) << id;
  }

  ScratchDirectory dir;
  std::string name;
  ASSERT_TRUE(vExtractResourceFiles(table, dir.dir(), name));
  EXPECT_EQ(dir.Read("1300BC00.ROM"), image);
  EXPECT_EQ(dir.Read("584upd.ini"), block(kBlockSettings));
  EXPECT_EQ(dir.Read("QorIo.sys"), block(kBlockDriver32));
  EXPECT_TRUE(vRemoveExtractedFiles(table, dir.dir()));
  // An empty directory shows removal covers every file extraction wrote.
  EXPECT_TRUE(fs::is_empty(dir.dir()));
}

}  // namespace
}  // namespace tamsel
