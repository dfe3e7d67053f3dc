#pragma once
// A clock of the simulated machine's modeled time, in nanoseconds. Driver
// requests advance it by the latency model; a flash chip's busy time passes
// only here. The machine keeps one for the station and one per controller.
// Any thread may read it, and move it with Add and AdvanceTo; Advance is for
// a clock with one writer at a time (a controller's, under its lock), which
// spares the atomic read-modify-write on the request path. A 64-bit atomic
// need not be lock-free for any of this (32-bit builds).

#include <atomic>
#include <cstdint>

namespace tamsel::sim {

class VirtualClock {
 public:
  uint64_t NowNs() const { return nowNs_.load(std::memory_order_relaxed); }
  uint32_t NowMs() const { return static_cast<uint32_t>(NowNs() / 1'000'000u); }
  // Only while no other thread writes this clock.
  void Advance(uint64_t nanoseconds) { nowNs_.store(NowNs() + nanoseconds, std::memory_order_relaxed); }
  void Add(uint64_t nanoseconds) { nowNs_.fetch_add(nanoseconds, std::memory_order_relaxed); }
  // Moves the clock forward to `nanoseconds`; a clock already past it stays.
  void AdvanceTo(uint64_t nanoseconds) {
    uint64_t now = NowNs();
    while (now < nanoseconds && !nowNs_.compare_exchange_weak(now, nanoseconds, std::memory_order_relaxed)) {
    }
  }

 private:
  std::atomic<uint64_t> nowNs_{0};
};

}  // namespace tamsel::sim
