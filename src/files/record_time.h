#pragma once
// The records' times: ISO 8601 local date and time with milliseconds and the
// offset from UTC, "2026-12-10T14:06:51.123+01:00".

#include <optional>
#include <string>
#include <string_view>

#include "platform/local_clock.h"

namespace tamsel {

std::string FormatRecordTime(const LocalDateTime& when);

// The time of a text in that form ("Z" is read as +00:00); nothing when the
// text is not one, or names a field out of its range.
std::optional<LocalDateTime> ParseRecordTime(std::string_view text);

}  // namespace tamsel
