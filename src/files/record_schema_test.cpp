// The written schema (docs/records.schema.json) and the program agree: every
// record the program writes conforms to it, and a line the schema refuses is
// one the reader refuses too.

#include <gtest/gtest.h>

#include <string>

#include "files/record_json.h"
#include "records_support/record_sample.h"
#include "records_support/record_schema_check.h"

namespace tamsel {
namespace {

// Two stations for one day at 200 boards each give 400 board records, and the count must go beyond
// that. Every record, whatever the shares of failed or refused boards, is checked against the
// schema.
TEST(RecordSchema, EveryRecordTheProgramWritesConforms) {
  SampleLine line;
  line.stations = 2;
  line.days = 1;
  line.boardsPerStationDay = 200;
  line.failureShare = 0.3;
  line.refusedShare = 0.1;
  int records = 0;
  MakeSampleRecords(line, [&records](const std::string&, const std::string& record) {
    ++records;
    EXPECT_TRUE(ConformsToRecordSchema(record));
  });
  EXPECT_GT(records, 400);

  BoardRecord bare;  // every field that may be absent, absent
  // Both times are the same fixed instant with an offset of -720 minutes (-12:00), so the required
  // times are present even with every optional field left out.
  bare.started = bare.ended = LocalDateTime{2026, 12, 10, 0, 0, 0, 0, -720};
  EXPECT_TRUE(ConformsToRecordSchema(EncodeRecord(bare)));
  RunRecord run;
  run.started = run.ended = bare.started;
  EXPECT_TRUE(ConformsToRecordSchema(EncodeRecord(run)));
}

// Zero failure and refused shares with one board give a short sample. Only its first record is
// kept for the changes below to edit, and every later record is ignored.
std::string SampleBoardLine() {
  std::string first;
  SampleLine line;
  line.stations = 1;
  line.days = 1;
  line.boardsPerStationDay = 1;
  line.refusedShare = 0;
  line.failureShare = 0;
  MakeSampleRecords(line, [&first](const std::string&, const std::string& record) {
    if (first.empty()) {
      first = record;
    }
  });
  return first;
}

TEST(RecordSchema, LinesTheSchemaRefusesTheReaderRefusesToo) {
  const std::string good = SampleBoardLine();
  ASSERT_TRUE(ConformsToRecordSchema(good));
  const struct {
    const char* from;
    const char* to;
  } changes[] = {
      {R"("schema":1)", R"("schema":2)"},
      {R"("record":"board")", R"("record":"Board")"},
      {R"("simulated":true)", R"("simulated":"yes")"},
      {R"("jobs":16)", R"("jobs":0)"},
      {R"("started":"2026-12-07T)", R"("started":"2026-12-07 )"},
      {R"("location":"03:00.0")", R"("location":"3:0.0")"},
      {R"("vendor_id":"1e9c")", R"("vendor_id":"1E9C0")"},
      {R"("running_before":")", R"("running_before":"x)"},
      {R"("crc32":"5a17c0de")", R"("crc32":"5A17C0DE")"},
      {R"("operation":"update","status")", R"("operation":"flash","status")"},
      {R"("outcome":"pass")", R"("outcome":"ok")"},
      {R"("attempts":1)", R"("attempts":-1)"},
      {R"("board":{)", R"("whole":{)"},
  };
  // Each change edits only the first match, in a fresh copy of the good line, so each refusal
  // comes from that one field. The assert names any fragment that the sample does not hold.
  for (const auto& change : changes) {
    std::string line = good;
    const std::size_t at = line.find(change.from);
    ASSERT_NE(at, std::string::npos) << change.from;
    line.replace(at, std::string(change.from).size(), change.to);
    EXPECT_FALSE(ConformsToRecordSchema(line)) << change.to;
    // The reader must refuse the same edited line, so for these fields the schema is no stricter
    // than DecodeRecord.
    EXPECT_TRUE(std::holds_alternative<RecordDecodeFailure>(DecodeRecord(line))) << change.to;
  }
}

}  // namespace
}  // namespace tamsel
