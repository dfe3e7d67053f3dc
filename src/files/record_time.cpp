/*
 * Writes and reads a fixed 29-character time: date, time with milliseconds, and a signed
 * hours:minutes offset. Parsing checks each separator by its position, then reads seven numeric
 * fields from a table of start, width and range. It then reads the offset or a lone "Z", and
 * builds the time only when every part passes.
 */
#include "files/record_time.h"

#include <cstdio>
#include <cstdlib>

namespace tamsel {

namespace {

// The value of `count` decimal digits at `at`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  // A field that would run past the end is refused before any character is read, so a short text
  // is never read out of range.
  if (at + count > text.size()) {
    return -1;
  }
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool CharAt(std::string_view text, std::size_t at, char wanted) {
  return at < text.size() && text[at] == wanted;
}

// One numeric field: where it starts, its digits and its range.
struct Field {
  std::size_t at;
  std::size_t digits;
  int low;
  int high;
};

// "YYYY-MM-DDTHH:MM:SS.mmm": year, month, day, hour, minute, second, millisecond.
constexpr Field kFields[] = {{0, 4, 0, 9999}, {5, 2, 1, 12},  {8, 2, 1, 31},  {11, 2, 0, 23},
                             {14, 2, 0, 59},  {17, 2, 0, 60}, {20, 3, 0, 999}};
// The offset starts right after the 23 characters of "YYYY-MM-DDTHH:MM:SS.mmm".
constexpr std::size_t kOffsetAt = 23;
constexpr int kLargestOffsetMinutes = 18 * 60;

}  // namespace

std::string FormatRecordTime(const LocalDateTime& when) {
  const int offset = when.utcOffsetMinutes;
  const int magnitude = std::abs(offset);
  char text[48];
  // The sign comes from the offset and the digits from its magnitude, so -210 minutes is written
  // "-03:30" and a zero offset is written "+00:00".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", when.year, when.month,
                when.day, when.hour, when.minute, when.second, when.millisecond, offset < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

std::optional<LocalDateTime> ParseRecordTime(std::string_view text) {
  if (!CharAt(text, 4, '-') || !CharAt(text, 7, '-') || !CharAt(text, 10, 'T') || !CharAt(text, 13, ':') ||
      !CharAt(text, 16, ':') || !CharAt(text, 19, '.')) {
    return std::nullopt;
  }
  int values[std::size(kFields)];
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    const Field& field = kFields[i];
    values[i] = Digits(text, field.at, field.digits);
    // Digits returns -1 for a non-digit or a short text, and -1 is below every field's low bound,
    // so a month of "1a" is refused here.
    if (values[i] < field.low || values[i] > field.high) {
      return std::nullopt;
    }
  }
  int offset = 0;
  // The fields have already shown that the text holds at least 23 characters, so this substring is
  // in range.
  if (text.substr(kOffsetAt) != "Z") {
    const bool sign = CharAt(text, kOffsetAt, '+') || CharAt(text, kOffsetAt, '-');
    const int hours = Digits(text, kOffsetAt + 1, 2);
    const int minutes = Digits(text, kOffsetAt + 4, 2);
    // The exact length refuses anything after the offset, and the colon test refuses "+0100".
    if (!sign || !CharAt(text, kOffsetAt + 3, ':') || text.size() != kOffsetAt + 6 || hours < 0 ||
        minutes < 0 || minutes > 59) {
      return std::nullopt;
    }
    offset = (hours * 60 + minutes) * (text[kOffsetAt] == '-' ? -1 : 1);
    // Hours have no range check of their own; this bound covers them, so "+19:00", which is 1140
    // minutes, is over the 1080 allowed.
    if (std::abs(offset) > kLargestOffsetMinutes) {
      return std::nullopt;
    }
  }
  LocalDateTime when;
  when.year = static_cast<uint16_t>(values[0]);
  when.month = static_cast<uint8_t>(values[1]);
  when.day = static_cast<uint8_t>(values[2]);
  when.hour = static_cast<uint8_t>(values[3]);
  when.minute = static_cast<uint8_t>(values[4]);
  when.second = static_cast<uint8_t>(values[5]);
  when.millisecond = static_cast<uint16_t>(values[6]);
  when.utcOffsetMinutes = static_cast<int16_t>(offset);
  return when;
}

}  // namespace tamsel
