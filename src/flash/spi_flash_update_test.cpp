/*
 * Exercises the update engine, detection and blank check against a simulated machine. Its flash
 * chip is described in JSON and can be given faults: failing programs, stuck bytes, a controller
 * that never finishes, or a drop to D3. Tests inspect the chip's command log, the flash contents,
 * captured trace lines, console progress text and a step observer. Each Use call builds one
 * machine, detects its chip and clears the log, so command counts cover only the update under
 * test.
 */
#include "flash/spi_flash_update.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flash/flash_test_machine.h"
#include "flash/spi_flash_blank_check.h"
#include "flash/spi_flash_chip_table.h"
#include "flash/spi_flash_commands.h"
#include "flash/spi_flash_detect.h"
#include "platform/trace_capture.h"

namespace tamsel {
namespace {

using Bytes = std::vector<uint8_t>;

// Seeded generator, so a given length and seed yield the same image on every run.
Bytes RandomImage(std::size_t length, unsigned seed = 7) {
  std::mt19937 random(seed);
  Bytes image(length);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  return image;
}

// An allocator that always fails, forcing the byte-by-byte blank check and verify paths.
FlashBuffer NoBuffer(uint32_t) {
  return nullptr;
}

// A detected chip with the grant held and its log cleared.
class SpiFlashUpdateTest : public ::testing::Test {
 protected:
  void Use(const std::string& flashJson, const std::string& faultsJson = "") {
    machine_.reset();  // one bound machine at a time
    machine_ = std::make_unique<FlashTestMachine>(flashJson, faultsJson);
    ASSERT_TRUE(machine_->granted());
    ASSERT_TRUE(SpiFlashDetectSpiFlashRom(machine_->flash));
    // Clearing after detection keeps the ID queries out of the counts the tests check.
    machine_->chip()->ClearCommands();
  }
  const SpiFlash& flash() { return machine_->flash; }
  sim::SpiNorChip& chip() { return *machine_->chip(); }
  Bytes FlashHead(std::size_t length) {
    return Bytes(machine_->bytes().begin(), machine_->bytes().begin() + static_cast<std::ptrdiff_t>(length));
  }
  // Collects, in order, the address of every command with opcode 0x20.
  std::vector<uint32_t> SectorEraseAddresses() {
    std::vector<uint32_t> addresses;
    for (const auto& command : chip().commands()) {
      if (command.opcode == 0x20) addresses.push_back(command.address);
    }
    return addresses;
  }

  std::unique_ptr<FlashTestMachine> machine_;
};

TEST_F(SpiFlashUpdateTest, SupportedChipEndsByteIdenticalToTheImage) {
  Use(R"("jedec": "EF 30 13", "protected": true)");
  // With 0x3C everywhere, any byte the update failed to touch would differ from both the image and
  // the erased value.
  std::fill(machine_->bytes().begin(), machine_->bytes().end(), 0x3C);
  const Bytes image = RandomImage(std::size_t{256} * 1024);
  TraceCapture trace(3);
  EXPECT_TRUE(QOR7740UpdateSpiFlashRom(flash(), image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(FlashHead(image.size()), image);
  // The chip erase cleared the rest too.
  EXPECT_EQ(machine_->bytes()[image.size()], 0xFF);
  EXPECT_EQ(chip().CommandCount(0xC7), 1u);
  EXPECT_EQ(chip().CommandCount(0x20), 0u);
  // 256 KiB in 1024 program commands is 256 bytes per command on this chip.
  EXPECT_EQ(chip().CommandCount(0x02), 1024u);
  EXPECT_TRUE(trace.Contains("QOR7740UpdateSpiFlashRom:"));
  EXPECT_TRUE(trace.Contains(": QOR7740UpdateSpiFlashRom: Chip Erase status = 1"));
  EXPECT_TRUE(trace.Contains(": QOR7740UpdateSpiFlashRom: Blank Check status = 1"));
  EXPECT_TRUE(trace.Contains(": QOR7740UpdateSpiFlashRom: Write Data status = 1"));
  EXPECT_TRUE(trace.Contains("MSG::QOR7740BlankCheckSpiFlashRom:"));
  EXPECT_TRUE(trace.Contains(": QOR7730BlankCheckSpiFlashRom: Blank check completed"));
}

TEST_F(SpiFlashUpdateTest, ConsoleVariantWritesTheSameBytes) {
  Use(R"("jedec": "BF 25 8D", "protected": true)");
  // 6000 bytes is one full 4 KiB piece and a 1904-byte tail.
  const Bytes image = RandomImage(6000);
  std::ostringstream out;
  ProgressReporter progress(out);
  EXPECT_TRUE(
      QOR7740UpdateSpiFlashRom_CMD(flash(), image.data(), static_cast<uint32_t>(image.size()), progress));
  EXPECT_EQ(FlashHead(image.size()), image);
  EXPECT_EQ(chip().CommandCount(0x02), image.size()) << "one byte per program command";
}

struct SpanCase {
  uint32_t length;
  std::vector<uint32_t> sectors;
};

class UnsupportedChipSpan : public SpiFlashUpdateTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(UnsupportedChipSpan, ErasesTheSectorsOfTheImage) {
  const SpanCase& c = GetParam();
  Use(R"("jedec": "C2 20 14")");
  ASSERT_EQ(flash().supported, 0);
  // Zeroing the first 128 KiB makes any erase past the expected span show as 0xFF at the first
  // byte after it. With 16 sectors that byte sits at 64 KiB, still inside the zeroed range.
  std::fill(machine_->bytes().begin(), machine_->bytes().begin() + 0x20000, 0x00);
  const Bytes image = RandomImage(c.length);
  EXPECT_TRUE(QOR7740UpdateSpiFlashRom(flash(), image.data(), c.length));
  EXPECT_EQ(SectorEraseAddresses(), c.sectors);
  EXPECT_EQ(chip().CommandCount(0xC7), 0u);
  EXPECT_EQ(FlashHead(c.length), image);
  EXPECT_EQ(machine_->bytes()[c.sectors.size() * 4096], 0x00) << "nothing past the span is erased";
}

std::vector<uint32_t> Sectors(uint32_t count) {
  std::vector<uint32_t> sectors;
  for (uint32_t k = 0; k < count; ++k) sectors.push_back(k * 4096);
  return sectors;
}

// 256 checks the 16-sector case; 255, 4096, 4097 and 8192 check the rounding up to whole sectors.
INSTANTIATE_TEST_SUITE_P(Lengths, UnsupportedChipSpan,
                         ::testing::Values(SpanCase{256, Sectors(16)}, SpanCase{4097, Sectors(2)},
                                           SpanCase{4096, Sectors(1)}, SpanCase{255, Sectors(1)},
                                           SpanCase{8192, Sectors(2)}));

TEST_F(SpiFlashUpdateTest, RegisterTableUpdateBlankChecksOnlyItsBytes) {
  Use(R"("jedec": "C2 20 14")");
  const Bytes image = RandomImage(256);
  // The result is ignored; only the read traffic is counted.
  QOR7740UpdateSpiFlashRom(flash(), image.data(), 256);
  uint32_t readBytes = 0;
  for (const auto& command : chip().commands()) {
    if (command.opcode == 0x03) readBytes += command.dataLength;
  }
  EXPECT_EQ(readBytes, 512u) << "blank check and verify, 256 bytes each";
}

TEST_F(SpiFlashUpdateTest, SilentProgramFailureIsTriedThreeTimes) {
  // A program that fails silently leaves the chip erased, so only the verify catches it.
  Use(R"("jedec": "EF 30 13")", R"("program_fails": true)");
  const Bytes image = RandomImage(8192);
  TraceCapture trace(3);
  EXPECT_FALSE(QOR7740UpdateSpiFlashRom(flash(), image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(chip().CommandCount(0xC7), 3u);
  // 8192 bytes at 256 per command is 32 program commands per attempt, over three attempts.
  EXPECT_EQ(chip().CommandCount(0x02), 3u * 32);
  int verifyFailures = 0;
  for (const std::string& line : trace.lines()) {
    if (line.find(": QOR7740UpdateSpiFlashRom: Verify Written data fail!!!") != std::string::npos)
      ++verifyFailures;
  }
  EXPECT_EQ(verifyFailures, 3);
}

TEST_F(SpiFlashUpdateTest, StuckByteStopsEveryAttemptAtTheBlankCheck) {
  // The byte at 0x100 can't be erased, so every attempt stops at the blank check and no program
  // command is sent.
  Use(R"("jedec": "EF 30 13")", R"("stuck": ["0x100"])");
  const Bytes image = RandomImage(4096);
  TraceCapture trace(3);
  EXPECT_FALSE(QOR7740UpdateSpiFlashRom(flash(), image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(chip().CommandCount(0xC7), 3u);
  EXPECT_EQ(chip().CommandCount(0x02), 0u);
  EXPECT_TRUE(trace.Contains("MSG::QOR7740BlankCheckSpiFlashRom:"));
  EXPECT_TRUE(trace.Contains(": QOR7730BlankCheckSpiFlashRom: Blank check fail at address 0x00000100!!!"));
  EXPECT_TRUE(trace.Contains(": QOR7740UpdateSpiFlashRom: Blank Check status = 0"));
  EXPECT_FALSE(trace.Contains("Write Data status"));
}

TEST_F(SpiFlashUpdateTest, WithoutBuffersVerifiesByteByByte) {
  Use(R"("jedec": "EF 30 13")");
  const Bytes image = RandomImage(1024);
  TraceCapture trace(3);
  EXPECT_TRUE(QOR7740UpdateSpiFlashRom(flash(), image.data(), 1024, NoBuffer));
  EXPECT_EQ(FlashHead(image.size()), image);
  // 1024 single-byte reads for the blank check plus 1024 for the verify.
  EXPECT_EQ(chip().CommandCount(0x03), 2048u) << "one READ per byte for blank check and verify";
  EXPECT_TRUE(trace.Contains(": QOR7740UpdateSpiFlashRom: Allocate memory for data verified fail!!!"));
  EXPECT_TRUE(trace.Contains(": QOR7740BlankCheckSpiFlashRom: Allocate memory for blank check fail!!!"));
  EXPECT_TRUE(trace.Contains(": QOR7740UpdateSpiFlashRom: Verify data allocate memory fail!!!"));
}

TEST_F(SpiFlashUpdateTest, ByteByByteFallbacksReportTheFirstBadAddress) {
  Use(R"("jedec": "EF 30 13")", R"("program_fails": true, "stuck": [])");
  // An all-zero image against flash left erased mismatches at the very first byte.
  const Bytes image(300, 0x00);
  {
    TraceCapture trace(3);
    EXPECT_FALSE(QOR7740UpdateSpiFlashRom(flash(), image.data(), 300, NoBuffer));
    EXPECT_TRUE(
        trace.Contains(": QOR7740UpdateSpiFlashRom: Verify Written data fail at address 0x00000000!!!"));
  }
  {
    TraceCapture trace(3);
    std::ostringstream out;
    EXPECT_FALSE(QOR7740UpdateSpiFlashRom_CMD(flash(), image.data(), 300, ProgressReporter(out), NoBuffer));
    // The console fallback traces under its own routine tag with a shorter message, and it does
    // not trace the allocation failure.
    EXPECT_TRUE(trace.Contains("QOR7740UpdateSpiFlashRom_CMD:"));
    EXPECT_TRUE(trace.Contains(": Verify fail at addr 0x00000000"));
    EXPECT_FALSE(trace.Contains("Verify data allocate memory fail"));
  }
}

TEST_F(SpiFlashUpdateTest, BlankCheckFindsTheFirstProgrammedByte) {
  Use(R"("jedec": "EF 30 13")");
  // With the whole chip erased, the first 4096 bytes pass.
  std::fill(machine_->bytes().begin(), machine_->bytes().end(), 0xFF);
  EXPECT_TRUE(QOR7740BlankCheckSpiFlashRom(flash(), 4096));
  machine_->bytes()[0x345] = 0xFE;
  machine_->bytes()[0x800] = 0x00;
  for (bool withBuffer : {true, false}) {
    TraceCapture trace(3);
    EXPECT_FALSE(withBuffer ? QOR7740BlankCheckSpiFlashRom(flash(), 4096)
                            : QOR7740BlankCheckSpiFlashRom(flash(), 4096, NoBuffer));
    EXPECT_TRUE(trace.Contains("Blank check fail at address 0x00000345!!!"));
    // The scan stops at the first programmed byte, so the later one at 0x800 is never reported.
    EXPECT_FALSE(trace.Contains("0x00000800"));
  }
  // A length of 0x345 ends just before the programmed byte, so the check passes.
  EXPECT_TRUE(QOR7740BlankCheckSpiFlashRom(flash(), 0x345));
}

// The percentages a console update of `length` bytes on a chip outside the
// table prints: erase sectors, blank check, program pieces, verify pieces.
std::vector<uint32_t> ExpectedConsolePercentages(uint32_t length) {
  std::vector<uint32_t> expected;
  // Sectors and pieces are both 4 KiB, so one count serves the erase, program and verify loops.
  const uint32_t sectors = (length + 4095) / 4096;
  for (uint32_t k = 0; k < sectors; ++k) expected.push_back((100 * k / sectors) / 3);
  expected.push_back(33);
  for (uint32_t k = 0; k < sectors; ++k) expected.push_back(33 + 204800 * k / length);
  for (uint32_t k = 0; k < sectors; ++k) expected.push_back(83 + 69632 * k / length);
  return expected;
}

std::vector<uint32_t> ParsePercentages(const std::string& text) {
  std::vector<uint32_t> values;
  std::size_t at = 0;
  // Each value is the number between a carriage return and the next "%...".
  while ((at = text.find('\r', at)) != std::string::npos) {
    ++at;
    const std::size_t end = text.find("%...", at);
    if (end == std::string::npos) break;
    values.push_back(static_cast<uint32_t>(std::stoul(text.substr(at, end - at))));
    at = end;
  }
  return values;
}

TEST_F(SpiFlashUpdateTest, ConsoleProgressOn256KiBUnsupportedChip) {
  Use(R"("jedec": "C2 20 14")");
  const Bytes image = RandomImage(std::size_t{256} * 1024);
  std::ostringstream out;
  int pumps = 0;
  ProgressReporter progress(out, [&pumps] { ++pumps; });
  EXPECT_TRUE(
      QOR7740UpdateSpiFlashRom_CMD(flash(), image.data(), static_cast<uint32_t>(image.size()), progress));
  const std::vector<uint32_t> printed = ParsePercentages(out.str());
  EXPECT_EQ(printed, ExpectedConsolePercentages(256 * 1024));
  // For 262144 bytes: 64 erase reports, the single 33, then 64 program pieces and 64 verify
  // pieces.
  ASSERT_EQ(printed.size(), 64u + 1 + 64 + 64);
  EXPECT_EQ(printed[0], 0u);
  // For k = 63: 100 × 63 / 64 = 98, and 98 / 3 = 32.
  EXPECT_EQ(printed[63], 32u);
  EXPECT_EQ(printed[64], 33u);
  EXPECT_EQ(printed[65], 33u);
  // Last program piece: 33 + 204800 × 63 / 262144 = 33 + 49 = 82. The last verify piece gives 83 +
  // 16 = 99.
  EXPECT_EQ(printed[128], 82u);
  EXPECT_EQ(printed[129], 83u);
  EXPECT_EQ(printed.back(), 99u);
  // The callback runs once per printed percentage.
  EXPECT_EQ(pumps, static_cast<int>(printed.size()));
  // The first two erase sectors both print 0, since 100 / 64 / 3 rounds down to 0.
  EXPECT_EQ(out.str().substr(0, 10), "\r0%...\r0%.");
  EXPECT_EQ(FlashHead(image.size()), image);
}

TEST_F(SpiFlashUpdateTest, ConsoleProgressOnSupportedChipSkipsTheErase) {
  Use(R"("jedec": "EF 30 13")");
  const Bytes image = RandomImage(8192);
  // The byte-by-byte verify reports at the same addresses as the 4 KiB pieces.
  for (const FlashBufferAllocator& allocate :
       {FlashBufferAllocator(AllocateFlashBuffer), FlashBufferAllocator(NoBuffer)}) {
    std::ostringstream out;
    EXPECT_TRUE(QOR7740UpdateSpiFlashRom_CMD(flash(), image.data(), 8192, ProgressReporter(out), allocate));
    // No erase reports on a supported chip: the blank-check 33, program pieces 33 and 58, then
    // verify pieces 83 and 91.
    EXPECT_EQ(ParsePercentages(out.str()), (std::vector<uint32_t>{33, 33, 58, 83, 91}));
  }
}

// What the engine tells an observer: each attempt as "|", each step as its
// name with "(" when it begins and ")" when it ends, and the bytes each
// verify read back.
class StepLog final : public FlashStepObserver {
 public:
  void AttemptBegins() override { events += "|"; }
  void StepBegins(FlashStep step) override {
    static constexpr const char* kNames[] = {"erase", "blank", "program", "verify"};
    // Names are indexed by the step's integer value.
    events += std::string(kNames[static_cast<int>(step)]) + "(";
  }
  void StepEnds(FlashStep) override { events += ")"; }
  void ReadBack(std::span<const uint8_t> bytes) override {
    readBacks.emplace_back(bytes.begin(), bytes.end());
  }

  std::string events;
  std::vector<Bytes> readBacks;
};

// The steps and attempts the records time, and the read-back they take the
// stored version from: only bytes the verify really read from the chip.
TEST_F(SpiFlashUpdateTest, ObserverIsToldEachAttemptAndStepAndTheBytesReadBack) {
  const std::string pass = "|erase()blank()program()verify()";
  const std::string stopsAtBlank = "|erase()blank()";
  enum class ReadBack { kImage, kErased, kNothing };
  // Each case gives the faults, variant and allocator, the expected event string, and what every
  // read-back must equal: the image, all 0xFF, or nothing.
  const struct {
    const char* name;
    const char* faults;
    bool console;
    FlashBufferAllocator allocate;
    std::string events;
    ReadBack readBack;
    std::size_t readBacks;
  } cases[] = {
      {"dialog", "", false, AllocateFlashBuffer, pass, ReadBack::kImage, 1},
      {"console", "", true, AllocateFlashBuffer, pass, ReadBack::kImage, 1},
      {"program fails", R"("program_fails": true)", false, AllocateFlashBuffer, pass + pass + pass,
       ReadBack::kErased, 3},
      {"program fails, console", R"("program_fails": true)", true, AllocateFlashBuffer, pass + pass + pass,
       ReadBack::kErased, 3},
      {"stuck byte", R"("stuck": ["0x10"])", false, AllocateFlashBuffer,
       stopsAtBlank + stopsAtBlank + stopsAtBlank, ReadBack::kNothing, 0},
      {"no buffer: verified byte by byte", "", false, NoBuffer, pass, ReadBack::kNothing, 0},
  };
  // Each case rebuilds the machine through Use, so faults and command logs do not carry over.
  for (const auto& c : cases) {
    Use(R"("jedec": "EF 30 13")", c.faults);
    const Bytes image = RandomImage(8192);
    StepLog log;
    std::ostringstream out;
    const ProgressReporter progress(out);
    if (c.console) {
      QOR7740UpdateSpiFlashRom_CMD(flash(), image.data(), 8192, progress, c.allocate, &log);
    } else {
      QOR7740UpdateSpiFlashRom(flash(), image.data(), 8192, c.allocate, &log);
    }
    EXPECT_EQ(log.events, c.events) << c.name;
    ASSERT_EQ(log.readBacks.size(), c.readBacks) << c.name;
    for (const Bytes& bytes : log.readBacks) {
      // With failing programs the chip stays erased, so each of the three verifies reads back 8192
      // bytes of 0xFF.
      EXPECT_TRUE(bytes == (c.readBack == ReadBack::kImage ? image : Bytes(8192, 0xFF))) << c.name;
    }
  }
}

TEST(SpiFlashStuckController, PollsEndAtTheirLimitsAndNothingReadsBlank) {
  FlashTestMachine stuck(R"("jedec": "EF 30 13")", R"("busy": true)");
  ASSERT_TRUE(stuck.granted());
  // Detection sees nothing on a controller whose transfers never finish; give it its row.
  stuck.flash.desc = *FindSpiFlashChip(0xEF, 0x30, 0x13);
  stuck.flash.supported = 1;
  // Every failed status read counts as "not ready": the wait runs to its limit
  // (plus the status read under way) and no further.
  uint32_t start = GetTickCountMs();
  // The 1000 ms limit must be overrun slightly but stay well under 5000 ms.
  SpiFlashWaitIdle(stuck.flash, 1000);
  EXPECT_GT(GetTickCountMs() - start, 1000u);
  EXPECT_LT(GetTickCountMs() - start, 5000u);
  start = GetTickCountMs();
  SpiFlashWaitWriteEnabled(stuck.flash);
  EXPECT_LT(GetTickCountMs() - start, 5000u);
  // Bytes that never arrived are not blank, with or without a buffer.
  EXPECT_FALSE(QOR7740BlankCheckSpiFlashRom(stuck.flash, 4));
  EXPECT_FALSE(QOR7740BlankCheckSpiFlashRom(stuck.flash, 4, NoBuffer));
}

// The fast protocol checks the power state only around each command. A
// controller that drops to D3 once, at a point swept across the update (the
// erase's busy wait, the blank check, the programming with its busy waits,
// the read-back) and at random points, is found out: the command counts as
// failed and the engine's next attempt takes over. An update that reports
// success has left exactly the image on a 64 KiB W25X05CL (the rest erased);
// with one drop, one of the three attempts always gets through.
TEST(SpiFlashUpdateFast, AControllerThatDropsToD3NeverPassesWithOtherContent) {
  Bytes image = RandomImage(4096, 11);
  std::fill(image.begin() + 1024, image.begin() + 2048, uint8_t{0xFF});  // erased-looking bytes too
  const std::string chipJson = R"("jedec": "EF 30 10")";
  uint64_t accesses = 0;  // of a whole update without a drop, from the machine's start
  {
    FlashTestMachine clean(chipJson, "", true, true);
    ASSERT_TRUE(clean.granted() && SpiFlashDetectSpiFlashRom(clean.flash));
    ASSERT_TRUE(QOR7740UpdateSpiFlashRom(clean.flash, image.data(), static_cast<uint32_t>(image.size())));
    const sim::RegisterAccessCounts counts = clean.sim().machine().AccessCounts(0);
    accesses = counts.reads + counts.writes;
  }
  std::vector<uint64_t> points;
  // Sweep points every 4000 accesses starting at 1000, then eight seeded random points across the
  // whole run.
  for (uint64_t point = 1000; point < accesses; point += 4000) points.push_back(point);
  std::mt19937 random(5);
  for (int i = 0; i < 8; ++i) points.push_back(std::uniform_int_distribution<uint64_t>(1, accesses)(random));

  // The expected chip: the image followed by erased bytes up to 64 KiB.
  Bytes expected(std::size_t{64} * 1024, 0xFF);
  std::copy(image.begin(), image.end(), expected.begin());
  for (const uint64_t point : points) {
    SCOPED_TRACE("drop to D3 after " + std::to_string(point) + " of " + std::to_string(accesses) +
                 " register accesses");
    // Each machine drops to D3 once, after the given number of register accesses.
    FlashTestMachine machine(chipJson, "\"d3_after\": " + std::to_string(point), true, true);
    ASSERT_TRUE(machine.granted() && SpiFlashDetectSpiFlashRom(machine.flash));
    const bool updated =
        QOR7740UpdateSpiFlashRom(machine.flash, image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_TRUE(updated);
    if (updated) {
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), machine.bytes().begin()));
    }
    // The controller must be back in power state 0 after the update.
    EXPECT_EQ(machine.sim().machine().ControllerFunction(0).PowerState(), 0);
  }
}

TEST(UnsupportedChipEraseSectors, CountsSectorsOfTheLength) {
  EXPECT_EQ(UnsupportedChipEraseSectors(256), 16u);
  EXPECT_EQ(UnsupportedChipEraseSectors(0), 0u);
  EXPECT_EQ(UnsupportedChipEraseSectors(1), 1u);
  // 262144 is exactly 64 sectors; one more byte needs a 65th.
  EXPECT_EQ(UnsupportedChipEraseSectors(262144), 64u);
  EXPECT_EQ(UnsupportedChipEraseSectors(262145), 65u);
}

}  // namespace
}  // namespace tamsel
