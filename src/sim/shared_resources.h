#pragma once
// What the boards of a station share in modeled time while several are
// worked on at once: the machine's one configuration mechanism (0xCF8 and
// 0xCFC-0xCFF), the host's processors, and each driver session, which serves
// one request at a time (a synchronous handle). A request needs its session
// and a processor for its latency, and a configuration request the mechanism
// too; it starts at the earliest time at or after it is ready when all are
// free, and the time it waits is said by cause.
//
// Time is counted in slots of `slotNs` (the latencies' greatest common
// divisor, at least 50 ns), so a request of one latency takes whole slots.
// The mechanism and the processors are calendars (see slot_calendar.h): a
// request that comes in real time after others but is ready earlier in
// modeled time still finds what they left free, so the schedule depends on
// the order of modeled time, not on which thread the host ran first. A
// session's requests come in its users' order: it is free from the end of
// its last request.
//
// Thread-safe: every reservation runs under one lock.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "sim/slot_calendar.h"

namespace tamsel::sim {

struct RequestWaits {
  uint64_t mechanismNs = 0;
  uint64_t sessionNs = 0;
  uint64_t processorNs = 0;
};

class SharedResources {
 public:
  // `earliestReadyNs` says the earliest time a request may still be ready at
  // (asked only when a calendar needs room).
  SharedResources(uint32_t processors, uint32_t slotNs, std::size_t sessions,
                  std::function<uint64_t()> earliestReadyNs);

  // Work at once begins at `startNs`. When that is past everything reserved,
  // everything is free from there; else the reservations stand.
  void Begin(uint64_t startNs);
  // Reserves what the request needs from the earliest time they are all free
  // at or after `readyNs`; returns when the request ends and adds its wait to
  // `waits`.
  uint64_t Reserve(std::size_t session, bool configuration, uint64_t readyNs, uint32_t latencyNs,
                   RequestWaits& waits);

  uint32_t SlotNs() const { return slotNs_; }

 private:
  const uint32_t slotNs_;
  std::mutex lock_;
  SlotCalendar processors_;
  SlotCalendar mechanism_;
  std::vector<uint64_t> sessionFreeNs_;
  uint64_t lastEndNs_ = 0;  // of everything reserved
  SlotCalendar::FloorSlot floorSlot_;
};

// The slot length for a latency model: the greatest common divisor of the
// request latencies, at least 50 ns.
uint32_t ScheduleSlotNs(std::initializer_list<uint32_t> latenciesNs);

}  // namespace tamsel::sim
