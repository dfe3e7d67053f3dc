/*
 * Schedules the requests of several boards in modeled time over shared sessions, processors and
 * one configuration mechanism. Under one lock, each Reserve starts a request no earlier than its
 * session's last end. It adds an even processor share when sessions outnumber processors. For a
 * configuration request it also books whole slots in the mechanism's calendar. Begin clears the
 * sessions and the calendar only when it starts past every end reserved so far.
 */
#include "sim/shared_resources.h"

#include <algorithm>
#include <numeric>

namespace tamsel::sim {

namespace {

constexpr uint32_t kShortestSlotNs = 50;

// Rounds up to a multiple of step: RoundUp(120, 50) is 150.
uint64_t RoundUp(uint64_t value, uint64_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace

uint32_t ScheduleSlotNs(std::initializer_list<uint32_t> latenciesNs) {
  uint32_t divisor = 0;
  // Since gcd with 0 is the other value, the fold starts from the first latency. For example,
  // {150, 250, 1000} gives 50, and {40, 60} gives 20, which is raised to 50. An empty list also
  // gives 50.
  for (const uint32_t latency : latenciesNs) divisor = std::gcd(divisor, latency);
  return std::max(divisor, kShortestSlotNs);
}

SharedResources::SharedResources(uint32_t processors, uint32_t slotNs, std::size_t sessions,
                                 std::function<uint64_t()> earliestReadyNs)
    : slotNs_(std::max(slotNs, kShortestSlotNs)),
      processors_(std::max<uint32_t>(processors, 1)),
      mechanism_(1),
      sessionFreeNs_(sessions, 0),
      floorSlot_([this, earliest = std::move(earliestReadyNs)] { return earliest() / slotNs_; }) {}

void SharedResources::Begin(uint64_t startNs) {
  const std::lock_guard<std::mutex> guard(lock_);
  // A start before the last reserved end keeps every reservation, so overlapping lines of work
  // still see each other's bookings.
  if (startNs < lastEndNs_) return;
  mechanism_.Reset(startNs / slotNs_);
  std::fill(sessionFreeNs_.begin(), sessionFreeNs_.end(), startNs);
}

uint64_t SharedResources::Reserve(const SharedNeeds& needs, uint64_t readyNs, uint32_t latencyNs,
                                  RequestWaits& waits) {
  const std::lock_guard<std::mutex> guard(lock_);
  const uint64_t issuedNs = std::max(readyNs, sessionFreeNs_[needs.session]);
  waits.sessionNs += issuedNs - readyNs;
  uint64_t startNs = issuedNs;
  if (needs.sessionsAtWork > processors_) {
    // Example: latency 1000 ns, 6 sessions and 4 processors give 1000 × 2 / 4 = 500 ns, already a
    // multiple of a 50 ns slot.
    const uint64_t shareNs =
        RoundUp(uint64_t{latencyNs} * (needs.sessionsAtWork - processors_) / processors_, slotNs_);
    waits.processorNs += shareNs;
    startNs += shareNs;
  }
  if (needs.configuration) {
    // With 50 ns slots, a 120 ns latency takes 3 slots. A start at 1010 ns wants slot 21 (1050
    // ns), so the mechanism wait counts those 40 ns too.
    const auto count = static_cast<uint32_t>((latencyNs + slotNs_ - 1) / slotNs_);
    const uint64_t wanted = (startNs + slotNs_ - 1) / slotNs_;
    const uint64_t free = mechanism_.EarliestFit(wanted, count, floorSlot_);
    mechanism_.Take(free, count);
    waits.mechanismNs += free * slotNs_ - startNs;
    startNs = free * slotNs_;
  }
  const uint64_t endNs = startNs + latencyNs;
  // The session stays busy until this end, so its next request issues no earlier.
  sessionFreeNs_[needs.session] = endNs;
  lastEndNs_ = std::max(lastEndNs_, endNs);
  return endNs;
}

}  // namespace tamsel::sim
