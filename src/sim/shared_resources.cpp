#include "sim/shared_resources.h"

#include <algorithm>
#include <numeric>

namespace tamsel::sim {

namespace {

constexpr uint32_t kShortestSlotNs = 50;

}  // namespace

uint32_t ScheduleSlotNs(std::initializer_list<uint32_t> latenciesNs) {
  uint32_t divisor = 0;
  for (const uint32_t latency : latenciesNs) divisor = std::gcd(divisor, latency);
  return std::max(divisor, kShortestSlotNs);
}

SharedResources::SharedResources(uint32_t processors, uint32_t slotNs, std::size_t sessions,
                                 std::function<uint64_t()> earliestReadyNs)
    : slotNs_(std::max(slotNs, kShortestSlotNs)),
      processors_(processors),
      mechanism_(1),
      sessionFreeNs_(sessions, 0),
      floorSlot_([this, earliest = std::move(earliestReadyNs)] { return earliest() / slotNs_; }) {}

void SharedResources::Begin(uint64_t startNs) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (startNs < lastEndNs_) return;
  const uint64_t slot = startNs / slotNs_;
  processors_.Reset(slot);
  mechanism_.Reset(slot);
  std::fill(sessionFreeNs_.begin(), sessionFreeNs_.end(), startNs);
}

uint64_t SharedResources::Reserve(std::size_t session, bool configuration, uint64_t readyNs,
                                  uint32_t latencyNs, RequestWaits& waits) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto count = static_cast<uint32_t>((latencyNs + slotNs_ - 1) / slotNs_);
  const uint64_t issuedNs = std::max(readyNs, sessionFreeNs_[session]);
  waits.sessionNs += issuedNs - readyNs;
  uint64_t start = (issuedNs + slotNs_ - 1) / slotNs_;
  for (;;) {
    const uint64_t processor = processors_.EarliestFit(start, count, floorSlot_);
    waits.processorNs += (processor - start) * slotNs_;
    start = processor;
    const uint64_t free = configuration ? mechanism_.EarliestFit(start, count, floorSlot_) : start;
    waits.mechanismNs += (free - start) * slotNs_;
    if (free == start) break;
    start = free;
  }
  processors_.Take(start, count);
  if (configuration) mechanism_.Take(start, count);
  const uint64_t endNs = (start + count) * slotNs_;
  sessionFreeNs_[session] = endNs;
  lastEndNs_ = std::max(lastEndNs_, endNs);
  return endNs;
}

}  // namespace tamsel::sim
