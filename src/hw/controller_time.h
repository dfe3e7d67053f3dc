#pragma once
// The modeled time of work on one controller, from the bound machine. On the
// simulator each controller keeps its own time, so boards worked on at once
// overlap in modeled time; real hardware has the steady clock only.

#include <cstdint>

namespace tamsel {

// The millisecond tick count that work on the controller at
// bus:device.function reads for its time-outs and elapsed times.
uint32_t GetTickCountMs(uint8_t bus, uint8_t device, uint8_t function);

// The station's time in nanoseconds: where the lines of a parallel run start.
uint64_t StationTimeNs();

// Work on one controller on a line of time of its own, as a worker of a
// parallel run does it: the line starts at `startNs` of the station's time
// (the run's start, or where the worker's previous line ended) and ends with
// End() or when it goes; the station's time is then at least its end.
class ControllerTimeLine {
 public:
  ControllerTimeLine(uint8_t bus, uint8_t device, uint8_t function, uint64_t startNs);
  ~ControllerTimeLine() { End(); }
  ControllerTimeLine(const ControllerTimeLine&) = delete;
  ControllerTimeLine& operator=(const ControllerTimeLine&) = delete;

  // Where the line ended (ends it first if it still runs).
  uint64_t End();

 private:
  uint8_t bus_;
  uint8_t device_;
  uint8_t function_;
  bool running_ = true;
  uint64_t endNs_ = 0;
};

}  // namespace tamsel
