/*
 * Picks the station name: a set, non-empty variable wins, then the host name, then "unknown" when
 * that is empty.
 */
#include "files/station_name.h"

#include <cstdlib>

#include "platform/host_name.h"

namespace tamsel {

std::string StationName(const char* stationVariable, const std::string& hostName) {
  if (stationVariable != nullptr && *stationVariable != '\0') {
    return stationVariable;
  }
  return hostName.empty() ? "unknown" : hostName;
}

std::string CurrentStationName() {
  return StationName(std::getenv(kStationVariable), HostName());
}

}  // namespace tamsel
