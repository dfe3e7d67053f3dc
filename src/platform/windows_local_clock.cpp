#include <windows.h>

#include <cstdint>

#include "platform/local_clock.h"

namespace tamsel {

namespace {

int64_t FileTimeTicks(const SYSTEMTIME& time) {
  FILETIME file{};
  SystemTimeToFileTime(&time, &file);
  return static_cast<int64_t>((static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
}

}  // namespace

LocalDateTime SystemLocalTime() {
  // One reading of the system time, turned into local time, so the local time
  // and its offset from UTC belong to the same instant.
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    local = utc;
  }
  constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;  // FILETIME counts 100 ns
  LocalDateTime result;
  result.year = local.wYear;
  result.month = static_cast<uint8_t>(local.wMonth);
  result.day = static_cast<uint8_t>(local.wDay);
  result.hour = static_cast<uint8_t>(local.wHour);
  result.minute = static_cast<uint8_t>(local.wMinute);
  result.second = static_cast<uint8_t>(local.wSecond);
  result.millisecond = local.wMilliseconds;
  result.utcOffsetMinutes =
      static_cast<int16_t>((FileTimeTicks(local) - FileTimeTicks(utc)) / kTicksPerMinute);
  return result;
}

}  // namespace tamsel
