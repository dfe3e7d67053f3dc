#pragma once
// The simulator's record of modeled time, written into the machine directory
// whenever the driver stops: the station's time (what a wall clock on the
// line would have shown since the machine was loaded) and, per controller,
// the modeled time its own requests took (their latencies), when the last of
// them ended, how many driver requests reached it (configuration and memory
// requests) and the register accesses among them, and the modeled time its
// requests waited for what boards worked on at once share: the
// configuration mechanism, a driver session, a processor.
//
//   { "station_ms": 21904,
//     "controllers": [
//       { "location": "03:00.0", "busy_ms": 10790, "done_at_ms": 10848,
//         "requests": 11009431, "config_requests": 10008572, "memory_requests": 1000859,
//         "register_accesses": 1000853,
//         "mechanism_wait_ms": 0, "session_wait_ms": 0, "processor_wait_ms": 0 } ] }

#include <string>

#include "sim/machine.h"

namespace tamsel::sim {

inline constexpr const char* kModeledTimeFileName = "modeled-time.json";

std::string ModeledTimeRecord(const Machine& machine);

// Replaces DIR/modeled-time.json (a regular file only). False with `error`
// set when it cannot be written.
bool WriteModeledTimeRecord(const std::string& directory, const Machine& machine, std::string& error);

}  // namespace tamsel::sim
