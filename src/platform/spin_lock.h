#pragma once
// A lock for critical sections of a few dozen nanoseconds that several
// threads may want at once (a driver request, a configuration access): one
// atomic exchange when free, no system call to take or give it back. A
// waiter spins briefly, then yields its processor to whichever thread holds
// the lock. Meets the Lockable requirements (std::lock_guard, std::unique_lock).

#include <atomic>
#include <thread>

namespace tamsel {

class SpinLock {
 public:
  void lock() {
    while (flag_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; flag_.load(std::memory_order_relaxed); ++spins) {
        if (spins >= kSpinsBeforeYield) std::this_thread::yield();
      }
    }
  }
  bool try_lock() {
    return !flag_.load(std::memory_order_relaxed) && !flag_.exchange(true, std::memory_order_acquire);
  }
  void unlock() { flag_.store(false, std::memory_order_release); }

 private:
  static constexpr int kSpinsBeforeYield = 64;
  std::atomic<bool> flag_{false};
};

}  // namespace tamsel
