#pragma once
// The simulator's record of modeled time, written into the machine directory
// whenever the driver stops: the station's time (what a wall clock on the
// line would have shown since the machine was loaded) and, per controller,
// the modeled time its own requests took, when the last of them ended, and
// how many driver requests and register accesses reached it. A line planner
// reads boards per hour from it; tests read it too.
//
//   { "station_ms": 21904,
//     "controllers": [
//       { "location": "03:00.0", "busy_ms": 10790, "done_at_ms": 10848,
//         "requests": 11009431, "register_accesses": 1000859 } ] }

#include <string>

#include "sim/machine.h"

namespace tamsel::sim {

inline constexpr const char* kModeledTimeFileName = "modeled-time.json";

std::string ModeledTimeRecord(const Machine& machine);

// Replaces DIR/modeled-time.json (a regular file only). False with `error`
// set when it cannot be written.
bool WriteModeledTimeRecord(const std::string& directory, const Machine& machine, std::string& error);

}  // namespace tamsel::sim
