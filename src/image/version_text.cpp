/*
 * Turns six firmware version bytes into the text form each consumer expects, all through one
 * snprintf helper that passes the bytes in order to a format string. It also reads the version
 * bytes out of a flash image and formats an option ROM's code revision.
 */
#include "image/version_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "image/image_layout.h"

namespace tamsel {

namespace {

// Longest form: twelve digits, three separators and the NUL.
constexpr std::size_t kVersionBufferSize = 32;

// Each format prints six two-digit bytes with at most three separators, which is 16 characters
// with the NUL, so the 32-byte buffer never truncates.
std::string FormatSixBytes(const char* format, FwVersionBytes bytes) {
  char text[kVersionBufferSize];
  std::snprintf(text, sizeof text, format, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
  return text;
}

}  // namespace

std::string FormatRunningFwVersion(FwVersionBytes bytes) {
  return FormatSixBytes("%02X%02X%02X-%02X%02X-%02X", bytes);
}

std::string FormatReportFwVersion(FwVersionBytes bytes) {
  return FormatSixBytes("%02X%02X%02X%02X%02X%02X", bytes);
}

std::string FormatLogFwVersion(FwVersionBytes bytes) {
  return FormatSixBytes("%02x%02x%02x%02x%02x%02x", bytes);
}

std::string FormatStoredFwVersion(FwVersionBytes bytes) {
  return FormatSixBytes("%02X%02X%02X_%02X_%02X_%02X", bytes);
}

std::string RemoveUnderscores(std::string_view text) {
  std::string result;
  std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char c) { return c != '_'; });
  return result;
}

// Falls back to "None" when FirmwareVersionAddress finds no address, or when BoundedBytes cannot
// supply six bytes there. A found version comes out in the report form, which is the stored form
// with its underscores removed.
std::string ImageFwVersion(std::span<const uint8_t> image) {
  const std::optional<uint32_t> address = FirmwareVersionAddress(image);
  const auto bytes = address ? BoundedBytes(image, *address, kFirmwareVersionSize) : std::nullopt;
  if (!bytes) {
    return std::string(kNoVersionText);
  }
  return FormatReportFwVersion(FwVersionBytes(bytes->data(), kFirmwareVersionSize));
}

std::string FormatOptionRomVersion(uint8_t major, uint8_t minor) {
  char text[kVersionBufferSize];
  // "%01x" sets only a minimum width, so a major of 0x1F prints "1f" and a minor of 0xFF prints
  // "ff".
  std::snprintf(text, sizeof text, "%01x.%02x", major, minor);
  return text;
}

}  // namespace tamsel
