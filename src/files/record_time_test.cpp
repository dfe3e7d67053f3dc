/*
 * Checks that formatting and parsing agree on times with whole, zero, negative, half-hour and
 * quarter-hour offsets, and that texts not in the form are refused.
 */
#include "files/record_time.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// A fixed date and time; only the offset and the millisecond change between cases.
LocalDateTime At(int16_t offset, uint16_t millisecond = 123) {
  return LocalDateTime{2026, 12, 10, 14, 6, 51, millisecond, offset};
}

TEST(RecordTime, WritesTheLocalTimeWithItsOffsetAndReadsItBack) {
  const struct {
    LocalDateTime when;
    const char* text;
  } cases[] = {
      {At(60), "2026-12-10T14:06:51.123+01:00"},
      {At(0, 0), "2026-12-10T14:06:51.000+00:00"},
      {At(-300), "2026-12-10T14:06:51.123-05:00"},
      {At(-210), "2026-12-10T14:06:51.123-03:30"},  // a half-hour zone west of UTC
      {At(345), "2026-12-10T14:06:51.123+05:45"},
      {LocalDateTime{2027, 1, 2, 0, 0, 0, 999, 840}, "2027-01-02T00:00:00.999+14:00"},
  };
  // Each case is formatted and then parsed back, so both directions are held to the same text.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRecordTime(c.when), c.text);
    EXPECT_EQ(ParseRecordTime(c.text), c.when) << c.text;
  }
  // "Z" is only read, never written; the same time is formatted as "+00:00".
  EXPECT_EQ(ParseRecordTime("2026-12-10T14:06:51.123Z"), At(0));
}

// Each text breaks one rule: a missing part, a field out of range, or extra characters.
TEST(RecordTime, RefusesTextsThatAreNotTheRecordsForm) {
  for (const char* text : {
           "",
           "2026-12-10",
           "2026-12-10T14:06:51+01:00",       // no milliseconds
           "2026-12-10T14:06:51.123",         // no offset
           "2026-12-10 14:06:51.123+01:00",   // no T
           "2026-13-10T14:06:51.123+01:00",   // month 13
           "2026-12-00T14:06:51.123+01:00",   // day 0
           "2026-12-10T24:06:51.123+01:00",   // hour 24
           "2026-12-10T14:06:51.123+19:00",   // no zone is that far from UTC
           "2026-12-10T14:06:51.123+01:60",   // minute 60 of an offset
           "2026-12-10T14:06:51.123+01:00 ",  // something after it
           "2026-12-10T14:06:51.123+0100",
           "2026-1a-10T14:06:51.123+01:00",
       }) {
    EXPECT_FALSE(ParseRecordTime(text)) << text;
  }
}

}  // namespace
}  // namespace tamsel
