#pragma once
// The run identifier every record of a run carries: a random UUID (version 4,
// RFC 4122 text form), so runs of any number of stations and starts never
// share one.

#include <array>
#include <cstdint>
#include <string>

namespace tamsel {

using RunIdentifierBytes = std::array<uint8_t, 16>;

// The UUID text of 16 random bytes (the version and variant bits set).
std::string FormatRunIdentifier(RunIdentifierBytes random);

// A new identifier from the system's random source.
std::string NewRunIdentifier();

}  // namespace tamsel
