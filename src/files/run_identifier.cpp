/*
 * Turns 16 random bytes into UUID text. NewRunIdentifier draws the bytes from the system random
 * source, and FormatRunIdentifier sets the version and variant bits and writes them as lower-case
 * hex.
 */
#include "files/run_identifier.h"

#include <cstdio>
#include <random>

namespace tamsel {

std::string FormatRunIdentifier(RunIdentifierBytes random) {
  random[6] = static_cast<uint8_t>((random[6] & 0x0F) | 0x40);  // version 4: random
  random[8] = static_cast<uint8_t>((random[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string text;
  for (std::size_t i = 0; i < random.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", random[i]);
    text += digits;
  }
  return text;
}

std::string NewRunIdentifier() {
  std::random_device source;
  RunIdentifierBytes random{};
  for (std::size_t i = 0; i < random.size(); i += 4) {
    const uint32_t word = source();
    for (std::size_t k = 0; k < 4; ++k) {
      random[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
  }
  return FormatRunIdentifier(random);
}

}  // namespace tamsel
