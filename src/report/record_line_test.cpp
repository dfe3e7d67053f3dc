/*
 * Checks that ReadRecordLine, the fast reader, gives exactly what DecodeRecord gives for every
 * kind of line. The lines come from EncodeRecord applied to a full board, a bare board and runs,
 * from the sample generator, from single text edits to an encoded line, and from JSON that holds
 * no record. Each case goes through ExpectSame. It first compares which alternative of the
 * DecodedRecord variant each side holds. It then compares the records, or, for failures, both the
 * kind and the detail words.
 */
#include "report/record_line.h"

#include <gtest/gtest.h>

#include <span>
#include <utility>

#include "records_support/record_sample.h"
#include "report/test_records.h"

namespace tamsel {
namespace {

// A board with every optional field present, in values that exercise each
// field's form (hex letters, a negative UTC offset, a high CRC bit).
BoardRecord FullBoard() {
  // Several values below sit at the top of their range, and the edit test pushes each one past it:
  // slot 15 to 16, jobs 16 to 17, attempts 1000 to 1001, size_kib 4294967295 to 4294967296.
  BoardRecord board = TestBoard("LINE-B-07", 11, 15, 10, "0f1e2d3c-run");
  board.run.options = RunOptionsRecord{RecordOperation::kEraseAndUpdate, 16, true, "2506XX00BC00"};
  // The -330 minute offset is written as "-05:30" (330 = 5 × 60 + 30), which the time edits below
  // cut off or replace with "Z".
  board.started = LocalDateTime{2026, 12, 11, 23, 59, 58, 999, -330};
  // Bus 0xAF, device 0x1F and function 7 appear in the line as "af:1f.7": lower-case hex, with the
  // function in decimal. The edits raise the device to 20 and the function to 8, and change the
  // letters to upper case.
  board.bus = 0xAF;
  board.device = 0x1F;
  board.function = 7;
  // 0xABCD is written as "abcd" and 0x00EF keeps its leading zeros. The vendor edits try upper
  // case and three digits.
  board.vendorId = 0xABCD;
  board.deviceId = 0x00EF;
  // The JEDEC bytes are written as "C2 20 1A": upper case, separated by spaces. 0xFFFFFFFF is the
  // largest 32-bit size.
  board.chip = ChipRecord{{0xC2, 0x20, 0x1A}, "MX25L512", 0xFFFFFFFF, false};
  board.runningBefore = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54};
  // The file name holds non-ASCII bytes, a backslash and a quote, so the JSON string needs
  // escapes. The size 2^40 needs more than 32 bits, and the CRC is written as "deadbeef" in lower
  // case.
  board.image = ImageRecord{"\xC3\xA9t\\\"\xE2\x80\xA8.ROM", uint64_t{1} << 40, 0xDEADBEEF};
  board.attempts = 1000;
  board.times.erase = StepTime{1, 2};
  // This step has a modeled time but no real one, so an absent optional is exercised inside a
  // step.
  board.times.blankCheck = StepTime{3, std::nullopt};
  // The largest uint64_t value, so the fast path must carry a full 64-bit unsigned number. The
  // "beyond 64 bits" edit adds one to such a number.
  board.times.program = StepTime{18446744073709551615u, 0};
  board.times.verify = StepTime{0, 7};
  return board;
}

// A board refused by the version restriction: the nulls.
BoardRecord BareBoard() {
  BoardRecord board = TestBoard("S", 1, 0, 17, "r", std::nullopt);
  board.chip.reset();
  board.storedBefore.reset();
  return board;
}

RunRecord FullRun() {
  RunRecord run = TestRun("LINE-B-07", "0f1e2d3c-run");
  run.image = ImageRecord{"1300BC00.ROM", 262144, 0x5A17C0DE};
  run.passed = true;
  run.tally = RunTally{16, 14, 1, 1};
  run.exitCode = 255;
  run.time = StepTime{12, 171900};
  return run;
}

// ASSERT_EQ on the index returns from this helper before std::get is reached, so a mismatched
// alternative is reported rather than throwing std::bad_variant_access. For failures, both the
// kind and the detail text must match, because the reader promises the same words.
void ExpectSame(const DecodedRecord& read, const DecodedRecord& decoded, const std::string& line) {
  ASSERT_EQ(read.index(), decoded.index()) << line;
  if (const auto* board = std::get_if<BoardRecord>(&decoded)) {
    EXPECT_EQ(std::get<BoardRecord>(read), *board) << line;
  } else if (const auto* run = std::get_if<RunRecord>(&decoded)) {
    EXPECT_EQ(std::get<RunRecord>(read), *run) << line;
  } else {
    const auto& failure = std::get<RecordDecodeFailure>(decoded);
    EXPECT_EQ(std::get<RecordDecodeFailure>(read).kind, failure.kind) << line;
    EXPECT_EQ(std::get<RecordDecodeFailure>(read).detail, failure.detail) << line;
  }
}

// A round trip: the expected value is the record itself, not DecodeRecord's result, so the four
// lines also pin down the fast path's own result.
TEST(RecordLine, ReadsTheProgramsRecordsAsTheyWereWritten) {
  const std::pair<std::string, DecodedRecord> kCases[] = {
      {EncodeRecord(FullBoard()), FullBoard()},
      {EncodeRecord(BareBoard()), BareBoard()},
      {EncodeRecord(FullRun()), FullRun()},
      {EncodeRecord(TestRun("S", "r")), TestRun("S", "r")},
  };
  for (const auto& [line, record] : kCases) {
    ExpectSame(ReadRecordLine(line), record, line);
  }
}

// The sample line's records, as the report's picture and benchmark read them.
TEST(RecordLine, ReadsEverySampleRecordAsDecodeRecordDoes) {
  // Two stations for one day at 60 boards each. The 0.2 and 0.1 shares give failed and refused
  // boards, so all three record shapes appear. The callback's first argument is unused here.
  SampleLine sample;
  sample.stations = 2;
  sample.days = 1;
  sample.boardsPerStationDay = 60;
  sample.failureShare = 0.2;
  sample.refusedShare = 0.1;
  MakeSampleRecords(sample, [](const std::string&, const std::string& line) {
    ExpectSame(ReadRecordLine(line), DecodeRecord(line), line);
  });
}

struct Edit {
  const char* what;
  // Only the first match is replaced, so each `from` is chosen to occur where the edit is meant to
  // land. A `from` that is absent from the line fails the ASSERT_NE below.
  const char* from;  // the first occurrence in the record's line is replaced
  const char* to;
};

// Each edited line reads as DecodeRecord reads it: the same record, or the
// same failure in the same words. The edits are the ways a line can differ
// from what the program writes: types, ranges, forms, nulls, missing and
// repeated fields, names the schema does not give, broken JSON.
TEST(RecordLine, EveryOtherLineReadsAsDecodeRecordReadsIt) {
  // The edits keep the rest of the line as EncodeRecord wrote it, so each case differs from a good
  // line in exactly one respect. Reordered and repeated fields, unknown fields and extra blanks
  // are included alongside the bad values.
  const Edit kBoardEdits[] = {
      {"not JSON", "{\"record\"", "\x02{\"record\""},
      {"cut short", ",\"times_ms\"", ",\"times"},
      {"a number beyond any range", "\"attempts\":1000", "\"attempts\":1e999"},
      {"a whole number beyond 64 bits", "\"attempts\":1000", "\"attempts\":18446744073709551616"},
      {"an array", "{\"record\"", "[{\"record\""},
      {"a later schema", "\"schema\":1", "\"schema\":2"},
      {"schema 0", "\"schema\":1", "\"schema\":0"},
      {"schema as text", "\"schema\":1", "\"schema\":\"1\""},
      {"another kind", "\"record\":\"board\"", "\"record\":\"boards\""},
      {"kind given late", "{\"record\":\"board\",\"schema\":1", "{\"schema\":1,\"record\":\"board\""},
      {"a field twice, the last good", "\"slot\":15", "\"slot\":99,\"slot\":15"},
      {"a field twice, the last bad", "\"slot\":15", "\"slot\":15,\"slot\":99"},
      {"an object, then null", "\"firmware\":", "\"chip\":null,\"firmware\":"},
      {"an object twice", "\"status\":{", "\"status\":{\"code\":1},\"status\":{"},
      {"unknown fields ignored", "\"slot\":15",
       "\"x\":[1,{\"slot\":99},[null]],\"y\":{\"z\":-1.5},\"slot\":15"},
      {"unknown field inside an object", "\"fast\":true", "\"extra\":{\"fast\":1},\"fast\":true"},
      {"a run field in a board", "\"slot\":15", "\"exit_code\":-1,\"slot\":15"},
      {"blanks between tokens", "\"slot\":15", " \"slot\" :\t15 "},
      {"missing field", "\"attempts\":", "\"attempt\":"},
      {"missing field inside", "\"real\":1,", ""},
      {"missing modeled", ",\"modeled\":7", ""},
      {"slot out of range", "\"slot\":15", "\"slot\":16"},
      {"slot negative", "\"slot\":15", "\"slot\":-1"},
      {"slot minus zero", "\"slot\":15", "\"slot\":-0"},
      {"slot fractional", "\"slot\":15", "\"slot\":15.0"},
      {"slot as text", "\"slot\":15", "\"slot\":\"15\""},
      {"slot null", "\"slot\":15", "\"slot\":null"},
      {"jobs 0", "\"jobs\":16", "\"jobs\":0"},
      {"jobs 17", "\"jobs\":16", "\"jobs\":17"},
      {"attempts 1001", "\"attempts\":1000", "\"attempts\":1001"},
      {"size beyond 32 bits", "\"size_kib\":4294967295", "\"size_kib\":4294967296"},
      {"code beyond 32 bits", "\"code\":10", "\"code\":4294967296"},
      {"flag as number", "\"simulated\":true", "\"simulated\":1"},
      {"operation unknown", "\"operation\":\"erase_and_update\"", "\"operation\":\"Erase\""},
      {"outcome unknown", "\"outcome\":\"pass\"", "\"outcome\":\"passed\""},
      {"time without offset", "23:59:58.999-05:30", "23:59:58.999"},
      {"time in Z", "23:59:58.999-05:30", "23:59:58.999Z"},
      {"time out of range", "2026-12-11T23", "2026-12-11T24"},
      {"location upper case", "\"af:1f.7\"", "\"AF:1F.7\""},
      {"location device too high", "\"af:1f.7\"", "\"af:20.7\""},
      {"location function too high", "\"af:1f.7\"", "\"af:1f.8\""},
      {"location with a sign", "\"af:1f.7\"", "\"+f:1f.7\""},
      {"location short", "\"af:1f.7\"", "\"af:1f\""},
      {"vendor upper case", "\"abcd\"", "\"ABCD\""},
      {"vendor short", "\"abcd\"", "\"abc\""},
      {"jedec lower case", "\"C2 20 1A\"", "\"C2 20 1a\""},
      {"jedec unseparated", "\"C2 20 1A\"", "\"C2-20-1A\""},
      {"version lower case", "\"FEDCBA987654\"", "\"fedcba987654\""},
      {"version not hex", "\"FEDCBA987654\"", "\"FEDCBA98765G\""},
      {"crc upper case", "\"deadbeef\"", "\"DEADBEEF\""},
      {"chip not an object", "\"chip\":{", "\"chip\":[],\"c\":{"},
      {"firmware null", "\"firmware\":{", "\"firmware\":null,\"f\":{"},
      {"board time null", "\"board\":{\"real\":700,\"modeled\":10700}", "\"board\":null"},
      {"step time text", "\"erase\":{\"real\":1,\"modeled\":2}", "\"erase\":\"1\""},
      {"status message number", "\"message\":\"Update SPI flash ROM pass.\"", "\"message\":10"},
      {"escaped text", "\"station\":\"LINE-B-07\"", "\"station\":\"LINE\\u002dB\\n\\u00e9\""},
      {"text with a zero", "\"station\":\"LINE-B-07\"", "\"station\":\"LINE\\u0000\""},
      {"bad UTF-8 in text", "\"station\":\"LINE-B-07\"", "\"station\":\"LINE\xC3\""},
      {"text after the object", "}}\n", "}}x\n"},
      {"a second object", "}}\n", "}}{}\n"},
  };
  // The run line's own edits: its ranges, enums and nulls, plus a board field placed inside a run.
  const Edit kRunEdits[] = {
      {"exit code minus zero", "\"exit_code\":255", "\"exit_code\":-0"},
      {"exit code 256", "\"exit_code\":255", "\"exit_code\":256"},
      {"tally 17", "\"boards\":16", "\"boards\":17"},
      {"verdict unknown", "\"verdict\":\"pass\"", "\"verdict\":\"ok\""},
      {"run time null", "\"time_ms\":{\"real\":12,\"modeled\":171900}", "\"time_ms\":null"},
      {"a board field in a run", "\"verdict\"", "\"slot\":99,\"verdict\""},
      {"tally missing", "\"tally\"", "\"tallies\""},
      {"image null", "\"image\":{\"file\":\"1300BC00.ROM\",\"size\":262144,\"crc32\":\"5a17c0de\"}",
       "\"image\":null"},
  };
  // std::span lets two arrays of different lengths share one loop. Each array is applied only to
  // the line it was written against.
  const std::pair<std::string, std::span<const Edit>> kCases[] = {{EncodeRecord(FullBoard()), kBoardEdits},
                                                                  {EncodeRecord(FullRun()), kRunEdits}};
  for (const auto& [original, edits] : kCases) {
    for (const Edit& edit : edits) {
      std::string line = original;
      // "}}\n" occurs only where the line ends, so those edits act on the text after the object.
      const std::size_t at = line.find(edit.from);
      ASSERT_NE(at, std::string::npos) << edit.what;
      line.replace(at, std::string_view(edit.from).size(), edit.to);
      // Placed after the edit, so any failure inside ExpectSame is labelled with the edit's name.
      SCOPED_TRACE(edit.what);
      ExpectSame(ReadRecordLine(line), DecodeRecord(line), line);
    }
  }
}

// Whole lines that are JSON but no record: each reads as DecodeRecord reads
// it, a failure that says the kind is missing or wrong. (An empty object was
// once taken for a record by the fast reader; the parser ends its input at a
// zero byte, so the same goes for an empty object followed by one.)
TEST(RecordLine, JsonThatIsNoRecordReadsAsDecodeRecordReadsIt) {
  using namespace std::string_literals;
  // The "s" suffix keeps the embedded zero bytes in the std::string. A plain literal would stop at
  // the first zero byte, and the case after "{}" would be lost.
  const std::string kLines[] = {
      "{}"s,
      "{}\n"s,
      "{}\0\0\n{\"record\":\"run\"}\n"s,
      "{\"x\":1}"s,
      "{\"x\":{}}"s,
      "[]"s,
      "{\"record\":\"board\"}"s,
      "{\"record\":\"run\"}"s,
      "{\"record\":null}"s,
  };
  for (const std::string& line : kLines) {
    // This guard makes sure each line really is a decode failure, so the comparison below tests
    // the failure path and its words.
    ASSERT_TRUE(std::holds_alternative<RecordDecodeFailure>(DecodeRecord(line))) << line;
    ExpectSame(ReadRecordLine(line), DecodeRecord(line), line);
  }
}

}  // namespace
}  // namespace tamsel
