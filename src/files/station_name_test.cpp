#include "files/station_name.h"

#include <gtest/gtest.h>

#include "platform/host_name.h"

namespace tamsel {
namespace {

// An empty variable counts as unset, and an empty host name falls back to "unknown".
TEST(StationName, TheVariableWinsWhenSetAndNotEmptyElseTheHostName) {
  const struct {
    const char* variable;
    const char* host;
    const char* station;
  } cases[] = {
      {"LINE-3 station 7", "pc0815", "LINE-3 station 7"},
      {"", "pc0815", "pc0815"},
      {nullptr, "pc0815", "pc0815"},
      {nullptr, "", "unknown"},
  };
  for (const auto& c : cases) {
    // On failure the variable is printed, with "(unset)" standing for null.
    EXPECT_EQ(StationName(c.variable, c.host), c.station) << (c.variable ? c.variable : "(unset)");
  }
}

TEST(StationName, TheMachineHasAName) {
  EXPECT_FALSE(HostName().empty());
}

}  // namespace
}  // namespace tamsel
