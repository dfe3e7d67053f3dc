#pragma once
// The station a record names: TAMSEL_STATION when it is set and not empty,
// otherwise the machine's host name ("unknown" when the system cannot tell).

#include <string>

namespace tamsel {

inline constexpr const char* kStationVariable = "TAMSEL_STATION";

// The name from the variable's value (null when unset) and the host name.
std::string StationName(const char* stationVariable, const std::string& hostName);

// The name for this process: its environment and the machine's host name.
std::string CurrentStationName();

}  // namespace tamsel
