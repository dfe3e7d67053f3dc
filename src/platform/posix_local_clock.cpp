/*
 * Reads the system clock once and splits that instant into local calendar fields, milliseconds and
 * the offset from UTC.
 */
#include <chrono>
#include <ctime>

#include "platform/local_clock.h"

namespace tamsel {

LocalDateTime SystemLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds come from the same instant as the seconds, so the two agree; an instant 5,123
  // ms past the epoch gives 123.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  LocalDateTime result;
  result.year = static_cast<uint16_t>(local.tm_year + 1900);
  result.month = static_cast<uint8_t>(local.tm_mon + 1);
  result.day = static_cast<uint8_t>(local.tm_mday);
  result.hour = static_cast<uint8_t>(local.tm_hour);
  result.minute = static_cast<uint8_t>(local.tm_min);
  result.second = static_cast<uint8_t>(local.tm_sec);
  result.millisecond = static_cast<uint16_t>(millis);
  // tm_gmtoff is in seconds east of UTC, so 3600 becomes 60.
  result.utcOffsetMinutes = static_cast<int16_t>(local.tm_gmtoff / 60);
  return result;
}

}  // namespace tamsel
