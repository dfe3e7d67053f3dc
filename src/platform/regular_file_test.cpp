/*
 * Checks RegularFile::Open mode by mode against a table of expected results, and checks its
 * refusal of links, dangling links, non-regular entries and directories. It then checks appends
 * from two handles, reads, sizes, truncation and writes at an offset on real files. Each test gets
 * a fresh ScratchDirectory through the fixture. File contents are put and read back with
 * std::fstream, so what RegularFile wrote is judged apart from its own methods. kModes feeds the
 * parameterized suite EachMode, one row per mode.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/non_regular_entries.h"
#include "platform/scratch_directory.h"
#include "platform/system_error.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

// A fresh directory with a file "outside" that links may point at.
class RegularFileTest : public testing::Test {
 protected:
  // directory_ is built before this body runs, so "outside" exists in every test with its 13
  // bytes, which the link test compares after each open.
  RegularFileTest() { Put("outside", "outside bytes"); }
  std::string Path(const std::string& name) const { return directory_.Path(name); }
  void Put(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Put returns.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // An absent file leaves the stream failed and yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ScratchDirectory directory_;
};

struct ModeCase {
  const char* name;
  RegularFileMode mode;
  uint32_t errorWhenAbsent;    // 0: the mode creates the file
  uint32_t errorWhenExisting;  // 0: the mode opens an existing file
  bool emptiesExisting;        // an opened existing file is emptied
  bool followsLink;            // a final link is followed
  uint32_t errorOnLink;        // what a link to a regular file gives when not followed
};

// Only CreateNew fails on an existing file, and it gives kSystemErrorExists for a link as well,
// since anything at the path counts; only Replace empties; only Read, ReadFollowingLink and Append
// fail when the path is absent.
const ModeCase kModes[] = {
    {"Read", RegularFileMode::kRead, kSystemErrorNotFound, 0, false, false, kSystemErrorLink},
    {"ReadFollowingLink", RegularFileMode::kReadFollowingLink, kSystemErrorNotFound, 0, false, true, 0},
    {"CreateNew", RegularFileMode::kCreateNew, 0, kSystemErrorExists, false, false, kSystemErrorExists},
    {"OpenOrCreate", RegularFileMode::kOpenOrCreate, 0, 0, false, false, kSystemErrorLink},
    {"Replace", RegularFileMode::kReplace, 0, 0, true, false, kSystemErrorLink},
    {"Append", RegularFileMode::kAppend, kSystemErrorNotFound, 0, false, false, kSystemErrorLink},
    {"AppendOrCreate", RegularFileMode::kAppendOrCreate, 0, 0, false, false, kSystemErrorLink},
    {"Hold", RegularFileMode::kHold, 0, 0, false, false, kSystemErrorLink},
    {"ReadWriteOrCreate", RegularFileMode::kReadWriteOrCreate, 0, 0, false, false, kSystemErrorLink},
};

// Every parameterized test gets its own fixture, hence a fresh directory for each mode.
class EachMode : public RegularFileTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(EachMode, OpensRegularFilesAsItsModeSays) {
  const ModeCase& c = GetParam();
  int error = 0;
  // A creating mode must leave the file on disk; a mode that fails on an absent path must create
  // nothing there.
  RegularFile absent = RegularFile::Open(Path("absent"), c.mode, error);
  EXPECT_EQ(error, static_cast<int>(c.errorWhenAbsent));
  EXPECT_EQ(absent.isOpen(), c.errorWhenAbsent == 0);
  EXPECT_EQ(fs::exists(Path("absent")), c.errorWhenAbsent == 0);

  // The 5 bytes "kept?" survive every mode but Replace.
  Put("existing", "kept?");
  RegularFile existing = RegularFile::Open(Path("existing"), c.mode, error);
  EXPECT_EQ(error, static_cast<int>(c.errorWhenExisting));
  EXPECT_EQ(Get("existing"), c.emptiesExisting ? "" : "kept?");
}

TEST_P(EachMode, NeverWritesThroughALink) {
  const ModeCase& c = GetParam();
  // When either link cannot be made, the test is skipped rather than failed.
  if (!MakeSymlink(Path("outside"), Path("link")) || !MakeSymlink(Path("nowhere"), Path("dangling"))) {
    GTEST_SKIP() << "no link can be made here";
  }
  int error = 0;
  // Only ReadFollowingLink opens the link; in every mode "outside" must keep its bytes, Replace
  // included.
  RegularFile link = RegularFile::Open(Path("link"), c.mode, error);
  EXPECT_EQ(link.isOpen(), c.followsLink);
  EXPECT_EQ(error, static_cast<int>(c.errorOnLink));
  EXPECT_EQ(Get("outside"), "outside bytes");

  // "dangling" points at "nowhere", which a creating mode must not make through the link.
  if (!c.followsLink) {
    RegularFile dangling = RegularFile::Open(Path("dangling"), c.mode, error);
    EXPECT_FALSE(dangling.isOpen());
    EXPECT_FALSE(fs::exists(Path("nowhere"))) << "created through a dangling link";
  }
}

// Without a reader or writer on the other end, a blocking open of a FIFO
// would wait for ever; a device or a pipe is no file of the program's own.
TEST_P(EachMode, NeverWaitsOnAFifoAPipeOrADeviceNorOpensADirectory) {
  const ModeCase& c = GetParam();
  const NonRegularEntries entries(directory_);
  // The assertion makes sure the loop below checks at least one entry.
  ASSERT_FALSE(entries.paths().empty());
  for (const std::string& path : entries.paths()) {
    int error = 0;
    RegularFile entry = RegularFile::Open(path, c.mode, error);
    EXPECT_FALSE(entry.isOpen()) << path;
    EXPECT_NE(error, 0) << path;
  }
  EXPECT_TRUE(entries.Unchanged());

  // A directory is refused even by the modes that create files.
  fs::create_directory(Path("folder"));
  int error = 0;
  RegularFile folder = RegularFile::Open(Path("folder"), c.mode, error);
  EXPECT_FALSE(folder.isOpen());
  EXPECT_NE(error, 0);
}

// Each instance is named by its row's name, so a failure shows the mode.
INSTANTIATE_TEST_SUITE_P(Modes, EachMode, testing::ValuesIn(kModes),
                         [](const testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

// "first\n" is 6 bytes, so other's 6 bytes end at 12; mine was opened before that write, yet its 5
// bytes still land at the end: 12 + 5 = 17.
TEST_F(RegularFileTest, AppendModeWritesAfterWhatOthersAppendedAndTellsWhereItsBytesEnd) {
  Put("log", "first\n");
  int error = 0;
  RegularFile mine = RegularFile::Open(Path("log"), RegularFileMode::kAppend, error);
  RegularFile other = RegularFile::Open(Path("log"), RegularFileMode::kAppend, error);
  ASSERT_TRUE(mine.isOpen() && other.isOpen());
  EXPECT_EQ(other.WriteOnce("other\n").end, 12u);
  const RegularFile::Written written = mine.WriteOnce("mine\n");
  EXPECT_EQ(written.bytes, 5u);
  EXPECT_EQ(written.end, 17u);
  EXPECT_EQ(written.error, 0);
  EXPECT_EQ(Get("log"), "first\nother\nmine\n");
}

// The day's log is created with its header by one instance while another may
// already append its records to the new file: the header goes after them
// instead of over them.
TEST_F(RegularFileTest, ANewFileKeepsWhatAnotherWriterAppendedFirst) {
  int error = 0;
  RegularFile creator = RegularFile::Open(Path("log"), RegularFileMode::kCreateNew, error);
  ASSERT_TRUE(creator.isOpen());
  RegularFile other = RegularFile::Open(Path("log"), RegularFileMode::kAppend, error);
  ASSERT_TRUE(other.isOpen());
  EXPECT_EQ(other.WriteOnce("record\n").error, 0);
  EXPECT_TRUE(creator.WriteAll("header\n", error));
  ASSERT_TRUE(creator.Close(error) && other.Close(error));
  EXPECT_EQ(Get("log"), "record\nheader\n");
}

// Read moves on from where the last one stopped: 4 bytes, then the remaining 6 of a 16-byte
// request, which is still a success.
TEST_F(RegularFileTest, ReadsSizesAndTruncates) {
  Put("data", "0123456789");
  int error = 0;
  RegularFile file = RegularFile::Open(Path("data"), RegularFileMode::kRead, error);
  ASSERT_TRUE(file.isOpen());
  std::uint64_t size = 0;
  ASSERT_TRUE(file.Size(size, error));
  EXPECT_EQ(size, 10u);
  std::uint8_t bytes[16] = {};
  std::size_t got = 0;
  ASSERT_TRUE(file.Read(bytes, 4, got, error));
  EXPECT_EQ(std::string(bytes, bytes + got), "0123");
  ASSERT_TRUE(file.Read(bytes, sizeof bytes, got, error));
  EXPECT_EQ(std::string(bytes, bytes + got), "456789");
  // From an offset, up to the file's end, and nothing past it.
  ASSERT_TRUE(file.ReadAt(7, bytes, sizeof bytes, got, error));
  EXPECT_EQ(std::string(bytes, bytes + got), "789");
  ASSERT_TRUE(file.ReadAt(2, bytes, 2, got, error));
  EXPECT_EQ(std::string(bytes, bytes + got), "23");
  ASSERT_TRUE(file.ReadAt(10, bytes, 1, got, error));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(file.Close(error));

  // OpenOrCreate keeps the 10 bytes, so Truncate has something to cut to 3.
  RegularFile writer = RegularFile::Open(Path("data"), RegularFileMode::kOpenOrCreate, error);
  ASSERT_TRUE(writer.Truncate(3, error));
  EXPECT_EQ(Get("data"), "012");
}

// The write at 8 runs past the 10-byte end and grows the file to 12; the write at 2 then
// overwrites "23" and leaves the rest in place.
TEST_F(RegularFileTest, WritesAtAnOffsetInPlace) {
  Put("flash", "0123456789");
  int error = 0;
  RegularFile file = RegularFile::Open(Path("flash"), RegularFileMode::kReadWriteOrCreate, error);
  ASSERT_TRUE(file.isOpen()) << error;
  EXPECT_TRUE(file.WriteAllAt(8, "abcd", error));
  EXPECT_TRUE(file.WriteAllAt(2, "XY", error));
  EXPECT_TRUE(file.Close(error));
  EXPECT_EQ(Get("flash"), "01XY4567abcd");
}

// A failed append cuts back its own bytes; an append handle may do that too.
TEST_F(RegularFileTest, AnAppendHandleCutsBackWhatItAppended) {
  Put("log", "kept\n");
  int error = 0;
  RegularFile file = RegularFile::Open(Path("log"), RegularFileMode::kAppend, error);
  ASSERT_TRUE(file.isOpen()) << error;
  // "kept\n" is 5 bytes and "broken line" is 11, so the write ends at 16, and 16 − 11 = 5 is the
  // length before it.
  const RegularFile::Written written = file.WriteOnce("broken line");
  ASSERT_EQ(written.end, 16u);
  EXPECT_TRUE(file.Truncate(written.end - written.bytes, error)) << error;
  EXPECT_TRUE(file.Close(error));
  EXPECT_EQ(Get("log"), "kept\n");
}

}  // namespace
}  // namespace tamsel
