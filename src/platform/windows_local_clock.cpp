#include <windows.h>

#include "platform/local_clock.h"

namespace tamsel {

LocalDateTime SystemLocalTime() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  LocalDateTime result;
  result.year = local.wYear;
  result.month = static_cast<uint8_t>(local.wMonth);
  result.day = static_cast<uint8_t>(local.wDay);
  result.hour = static_cast<uint8_t>(local.wHour);
  result.minute = static_cast<uint8_t>(local.wMinute);
  result.second = static_cast<uint8_t>(local.wSecond);
  result.millisecond = local.wMilliseconds;
  return result;
}

}  // namespace tamsel
