#pragma once
// Test and documentation support: records of a made-up line of simulated
// stations, as the program writes them, from a seeded random source (the same
// seed gives the same records). For the report's picture, its benchmark and
// tests that want many records; never for a figure about real hardware.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/local_clock.h"

namespace tamsel {

struct SampleLine {
  int stations = 3;
  int days = 5;
  int boardsPerStationDay = 400;
  double failureShare = 0.04;  // of the boards worked on
  double refusedShare = 0.01;  // boards refused by the version restriction
  uint32_t seed = 1;
  LocalDateTime firstDay{2026, 12, 7, 6, 0, 0, 0, 60};  // the first shift's start
};

// The station names of the sample line: "LINE-A-01", "LINE-A-02", ...
std::string SampleStationName(int index);

// Calls `sink` with each record line (line feed included) in the order the
// stations would write them: station by station, day by day, each run's
// board records followed by its run record.
void MakeSampleRecords(
    const SampleLine& line,
    const std::function<void(const std::string& station, const std::string& record)>& sink);

}  // namespace tamsel
