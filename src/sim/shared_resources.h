#pragma once
// What the boards of a station share in modeled time while several are
// worked on at once: each driver session, which serves one request at a time
// (a synchronous handle), the host's processors, and the machine's one
// configuration mechanism (0xCF8 and 0xCFC-0xCFF). A request waits for its
// session, then for a processor, then, for a configuration request, for the
// mechanism; the time it waits is said by cause.
//
// - A session is free from the end of its last request: its requests come
//   in its users' order.
// - A line of work always has a request under way (its time moves on only
//   by its requests), so every session in use wants a processor all the
//   time. While more sessions are at work than there are processors, they
//   share them evenly: a request of latency L first waits L x (sessions -
//   processors) / processors.
// - The mechanism is a calendar of slots of `slotNs` (the latencies'
//   greatest common divisor, at least 50 ns; see slot_calendar.h): every
//   configuration request takes it for its latency at the earliest time it
//   is free, even while a single session is in use, as a session opened
//   later (a worker the host started late) may still be ready earlier. A
//   request that comes in real time after others but is ready earlier in
//   modeled time still finds the slots they left free, so the schedule
//   follows modeled time rather than the order the host ran the threads in.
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

// What a request needs: its session (a number below the count given to
// SharedResources), whether it is a configuration request, and how many
// sessions are at work.
struct SharedNeeds {
  std::size_t session = 0;
  bool configuration = false;
  std::size_t sessionsAtWork = 1;  // lines of work going on through sessions of their own
};

class SharedResources {
 public:
  // `earliestReadyNs` says the earliest time a request may still be ready at
  // (asked only when the calendar needs room).
  SharedResources(uint32_t processors, uint32_t slotNs, std::size_t sessions,
                  std::function<uint64_t()> earliestReadyNs);

  // Work at once begins at `startNs`. When that is past everything reserved,
  // everything is free from there; else the reservations stand.
  void Begin(uint64_t startNs);
  // Reserves what the request needs from the earliest time it can have it
  // at or after `readyNs`; returns when the request ends and adds its wait
  // to `waits`.
  uint64_t Reserve(const SharedNeeds& needs, uint64_t readyNs, uint32_t latencyNs, RequestWaits& waits);

  uint32_t SlotNs() const { return slotNs_; }

 private:
  const uint32_t slotNs_;
  const uint32_t processors_;
  std::mutex lock_;
  SlotCalendar mechanism_;
  std::vector<uint64_t> sessionFreeNs_;
  uint64_t lastEndNs_ = 0;  // of everything reserved
  SlotCalendar::FloorSlot floorSlot_;
};

// The slot length for a latency model: the greatest common divisor of the
// request latencies, at least 50 ns.
uint32_t ScheduleSlotNs(std::initializer_list<uint32_t> latenciesNs);

}  // namespace tamsel::sim
