/*
 * Checks the JSON record form against fixed expected lines, and checks the decoder with round
 * trips and bad input. Context, PassedBoard and FailedRun build sample records whose encoded lines
 * are compared character by character, so any change to key order, hex case or null handling shows
 * up. The round-trip test adds a board with every optional part absent and several fields at their
 * upper limits. The failure table edits one field of a good line through Replaced and expects a
 * given kind plus a substring of the detail.
 */
#include "files/record_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tamsel {
namespace {

// Fixed values let encoded lines compare exactly. Jobs 16 is the largest value ReadRunContext
// accepts, and the version limit is written as text, not null.
RunContext Context() {
  RunContext run;
  run.runId = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  run.station = "LINE-PC-07";
  run.programVersion = "2.0.5.1";
  run.simulated = true;
  run.options = RunOptionsRecord{RecordOperation::kUpdate, 16, false, "2412XX000002"};
  return run;
}

// With bus 4 and device and function left unset, the location is written as "04:00.0". The last
// LocalDateTime value, 60, appears in the expected line as the "+01:00" offset.
BoardRecord PassedBoard() {
  BoardRecord board;
  board.run = Context();
  board.started = LocalDateTime{2026, 12, 10, 14, 6, 51, 123, 60};
  board.ended = LocalDateTime{2026, 12, 10, 14, 7, 2, 456, 60};
  board.slot = 1;
  board.bus = 4;
  board.vendorId = 0x1E9C;
  board.deviceId = 0x5844;
  board.chip = ChipRecord{{0xEF, 0x30, 0x13}, "W25X40CL", 512, true};
  board.runningBefore = {0x24, 0x12, 0x24, 0x00, 0x00, 0x02};
  board.storedBefore = FirmwareVersion{0x24, 0x12, 0x24, 0x00, 0x00, 0x02};
  board.storedAfter = FirmwareVersion{0x25, 0x06, 0x13, 0x00, 0xBC, 0x00};
  board.image = ImageRecord{"1300BC00.ROM", 262144, 0x0A1B2C3D};
  board.operation = RecordOperation::kUpdate;
  board.statusCode = 10;
  board.statusMessage = "Update SPI flash ROM pass.";
  board.attempts = 1;
  board.outcome = BoardOutcome::kPass;
  board.times.erase = StepTime{120, 4980};
  board.times.blankCheck = StepTime{80, 1200};
  board.times.program = StepTime{300, 3500};
  board.times.verify = StepTime{90, 1000};
  board.times.board = StepTime{600, 10737};
  return board;
}

// Changes a copy of the context, so the run line shows simulated false and a null version limit.
// The offset -300 appears as "-05:00", 7 milliseconds as ".007", and the missing modeled time as
// null.
RunRecord FailedRun() {
  RunRecord run;
  run.run = Context();
  run.run.simulated = false;
  run.run.options.versionLimit.reset();
  run.started = LocalDateTime{2026, 12, 10, 23, 59, 58, 0, -300};
  run.ended = LocalDateTime{2026, 12, 11, 0, 0, 9, 7, -300};
  run.passed = false;
  run.tally = RunTally{2, 0, 1, 1};
  run.exitCode = 2;
  run.time = StepTime{11000, std::nullopt};
  return run;
}

TEST(RecordJson, BoardRecordIsOneLineInTheDocumentedForm) {
  // Compares the whole line, which fixes the key order, the hex case of each field and the final
  // line feed.
  EXPECT_EQ(EncodeRecord(PassedBoard()),
            R"({"record":"board","schema":1,"run_id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301",)"
            R"("station":"LINE-PC-07","program_version":"2.0.5.1","simulated":true,)"
            R"("options":{"operation":"update","jobs":16,"fast":false,"version_limit":"2412XX000002"},)"
            R"("started":"2026-12-10T14:06:51.123+01:00","ended":"2026-12-10T14:07:02.456+01:00",)"
            R"("slot":1,"location":"04:00.0","vendor_id":"1e9c","device_id":"5844",)"
            R"("chip":{"jedec":"EF 30 13","name":"W25X40CL","size_kib":512,"supported":true},)"
            R"("firmware":{"running_before":"241224000002","stored_before":"241224000002",)"
            R"("stored_after":"25061300BC00"},)"
            R"("image":{"file":"1300BC00.ROM","size":262144,"crc32":"0a1b2c3d"},"operation":"update",)"
            R"("status":{"code":10,"message":"Update SPI flash ROM pass."},"attempts":1,"outcome":"pass",)"
            R"("times_ms":{"erase":{"real":120,"modeled":4980},"blank_check":{"real":80,"modeled":1200},)"
            R"("program":{"real":300,"modeled":3500},"verify":{"real":90,"modeled":1000},)"
            R"("board":{"real":600,"modeled":10737}}})"
            "\n");
}

TEST(RecordJson, RunRecordIsOneLineInTheDocumentedForm) {
  // An absent image and a missing modeled time must appear as null, not be left out.
  EXPECT_EQ(EncodeRecord(FailedRun()),
            R"({"record":"run","schema":1,"run_id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301",)"
            R"("station":"LINE-PC-07","program_version":"2.0.5.1","simulated":false,)"
            R"("options":{"operation":"update","jobs":16,"fast":false,"version_limit":null},)"
            R"("started":"2026-12-10T23:59:58.000-05:00","ended":"2026-12-11T00:00:09.007-05:00",)"
            R"("image":null,"verdict":"fail","tally":{"boards":2,"passed":0,"failed":1,"none":1},)"
            R"("exit_code":2,"time_ms":{"real":11000,"modeled":null}})"
            "\n");
}

// Every field survives the trip through the file, present or absent.
TEST(RecordJson, RecordsReadBackAsWritten) {
  // Turns every optional part off and puts slot, bus, device and function at the largest values
  // the decoder accepts. This checks that null branches and range edges both survive the round
  // trip.
  BoardRecord bare = PassedBoard();
  bare.chip.reset();
  bare.storedBefore.reset();
  bare.storedAfter.reset();
  bare.image.reset();
  // Resetting times leaves the four optional steps absent; board gets a value again because
  // RequiredStep demands it.
  bare.times = BoardTimes{};
  bare.times.board = StepTime{5, std::nullopt};
  bare.outcome = BoardOutcome::kNone;
  bare.statusCode = 17;
  bare.operation = RecordOperation::kEraseAndRegisterTable;
  bare.bus = 0xFF;
  bare.device = 0x1F;
  bare.function = 7;
  bare.slot = 15;
  for (const BoardRecord& board : {PassedBoard(), bare}) {
    const DecodedRecord decoded = DecodeRecord(EncodeRecord(board));
    ASSERT_TRUE(std::holds_alternative<BoardRecord>(decoded)) << EncodeRecord(board);
    EXPECT_EQ(std::get<BoardRecord>(decoded), board) << EncodeRecord(board);
  }
  RunRecord passed = FailedRun();
  passed.passed = true;
  // A CRC of 0xFFFFFFFF checks the top of the range through the four-byte hex join.
  passed.image = ImageRecord{"A.rom", 1, 0xFFFFFFFF};
  passed.run.options.fast = true;
  for (const RunRecord& run : {FailedRun(), passed}) {
    const DecodedRecord decoded = DecodeRecord(EncodeRecord(run));
    ASSERT_TRUE(std::holds_alternative<RunRecord>(decoded)) << EncodeRecord(run);
    EXPECT_EQ(std::get<RunRecord>(decoded), run);
  }
}

// A station or file name in a Windows code page is not UTF-8: the record is
// still written, with U+FFFD in place of the bad byte, and stays readable.
TEST(RecordJson, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  BoardRecord board = PassedBoard();
  board.run.station = "Linie-\xE4-1";  // "ä" in Windows-1252
  const std::string line = EncodeRecord(board);
  // The expected bytes are U+FFFD in UTF-8, which the decoder then reads as ordinary text.
  EXPECT_NE(line.find("\"station\":\"Linie-\xEF\xBF\xBD-1\""), std::string::npos) << line;
  ASSERT_TRUE(std::holds_alternative<BoardRecord>(DecodeRecord(line)));
}

// Replaces only the first occurrence, so "real":120 targets times_ms.erase.real. A pattern that is
// not found fails the test, so an unedited good line cannot pass unnoticed as a failure case.
std::string Replaced(std::string line, const std::string& from, const std::string& to) {
  const std::size_t at = line.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? line : line.replace(at, from.size(), to);
}

TEST(RecordJson, LinesThatHoldNoReadableRecordSayWhy) {
  using Kind = RecordDecodeFailure::Kind;
  const std::string good = EncodeRecord(PassedBoard());
  // The cases run from parse failures through a non-object and an unknown kind to schema problems,
  // then single-field edits. -1 and 1.5 fail Count because neither is an unsigned integer, and
  // "EF3013" and "None" fail on length.
  const struct {
    std::string line;
    Kind kind;
    const char* detail;
  } cases[] = {
      {good.substr(0, good.size() / 2), Kind::kNotJson, "byte"},
      {"\x01garbage", Kind::kNotJson, "byte 1"},
      {"", Kind::kNotJson, "byte"},
      {R"({"record":87e889})", Kind::kNotJson, "a number out of any range"},  // once an uncaught exception
      {Replaced(good, R"("slot":1)", R"("slot":1e999)"), Kind::kNotJson, "a number out of any range"},
      {"[1,2]", Kind::kNotARecord, "not a JSON object"},
      {Replaced(good, R"("record":"board")", R"("record":"tray")"), Kind::kNotARecord, "\"record\""},
      {Replaced(good, R"("schema":1)", R"("schema":2)"), Kind::kFutureSchema,
       "schema 2, this program reads 1"},
      {Replaced(good, R"("schema":1)", R"("schema":"1")"), Kind::kBadField, "schema"},
      {Replaced(good, R"("station":"LINE-PC-07",)", ""), Kind::kBadField, "station: missing"},
      {Replaced(good, R"("slot":1)", R"("slot":16)"), Kind::kBadField, "slot: not a whole number in range"},
      {Replaced(good, R"("slot":1)", R"("slot":-1)"), Kind::kBadField, "slot"},
      {Replaced(good, R"("jobs":16)", R"("jobs":17)"), Kind::kBadField, "options.jobs"},
      {Replaced(good, R"("location":"04:00.0")", R"("location":"04:20.0")"), Kind::kBadField, "location"},
      {Replaced(good, R"("vendor_id":"1e9c")", R"("vendor_id":"1e9g")"), Kind::kBadField, "vendor_id"},
      {Replaced(good, R"("jedec":"EF 30 13")", R"("jedec":"EF3013")"), Kind::kBadField, "chip.jedec"},
      {Replaced(good, R"("stored_after":"25061300BC00")", R"("stored_after":"None")"), Kind::kBadField,
       "firmware.stored_after"},
      {Replaced(good, R"("outcome":"pass")", R"("outcome":"Pass")"), Kind::kBadField, "outcome: not one of"},
      {Replaced(good, R"("started":"2026-12-10T14:06:51.123+01:00")", R"("started":"2026-12-10 14:06")"),
       Kind::kBadField, "started"},
      {Replaced(good, R"("board":{"real":600,"modeled":10737})", R"("board":null)"), Kind::kBadField,
       "times_ms.board"},
      {Replaced(good, R"("real":120)", R"("real":1.5)"), Kind::kBadField, "times_ms.erase.real"},
      {Replaced(good, R"("supported":true)", R"("supported":1)"), Kind::kBadField, "chip.supported"},
  };
  for (const auto& c : cases) {
    const DecodedRecord decoded = DecodeRecord(c.line);
    ASSERT_TRUE(std::holds_alternative<RecordDecodeFailure>(decoded)) << c.line;
    const RecordDecodeFailure& failure = std::get<RecordDecodeFailure>(decoded);
    EXPECT_EQ(failure.kind, c.kind) << c.line;
    // Only a substring of the detail is fixed, so the wording around it can change without
    // breaking these cases.
    EXPECT_NE(failure.detail.find(c.detail), std::string::npos) << failure.detail << " | " << c.line;
  }
}

TEST(RecordJson, FieldsOfALaterAdditionAreIgnoredAndALineEndIsFine) {
  std::string line = EncodeRecord(PassedBoard());
  // Adds a key the schema does not name and turns the line end into CRLF. The decoder looks up
  // only the keys it names and the parser skips trailing whitespace, so the record still equals
  // the original.
  line = Replaced(line, R"("slot":1,)", R"("slot":1,"tray":"A7",)");
  line.insert(line.size() - 1, "\r");
  const DecodedRecord decoded = DecodeRecord(line);
  ASSERT_TRUE(std::holds_alternative<BoardRecord>(decoded));
  EXPECT_EQ(std::get<BoardRecord>(decoded), PassedBoard());
}

}  // namespace
}  // namespace tamsel
