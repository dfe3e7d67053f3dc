#pragma once
// A lock for a short critical section that one thread enters again and again
// (a configuration access: its address write and data access) while other
// threads want it too. Handing such a lock from thread to thread on every
// entry costs more than the section itself: threads that wait for each
// other's few dozen nanoseconds leave a parallel run slower than one thread.
// So the thread that has the lock keeps its turn across its entries and
// exits, and hands it on only when others wait and its turn has lasted
// `turn`, or when it leaves the turn. Waiters sleep.
//
// The turn's length is measured on the clock the caller's work runs on: the
// steady clock by default, or one the caller gives with each entry (the
// modeled time of a simulated machine, where a request takes tens of
// nanoseconds of real time but a microsecond of modeled time).
//
// Only the thread whose turn it is enters the section, so only one thread is
// ever inside it. A thread that holds the turn and stops entering must leave
// it (LeaveTurn) before it waits for another thread that may enter, or that
// thread waits for ever. The holder's entries take no atomic
// read-modify-write, no system call and no lock of their own. Meets the
// Lockable requirements (std::lock_guard, std::unique_lock).
//
// A wait for the turn that lasts `longWait` of real time writes an error
// trace naming the holder by its thread label (platform/thread_label.h): a
// holder that stopped entering without leaving its turn shows there.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace tamsel {

class TurnTakingLock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TurnTakingLock(Clock::duration turn = std::chrono::milliseconds(10),
                          Clock::duration longWait = std::chrono::seconds(5))
      : turn_(turn), longWait_(longWait) {}
  TurnTakingLock(const TurnTakingLock&) = delete;
  TurnTakingLock& operator=(const TurnTakingLock&) = delete;

  // Enters, the turn measured on the steady clock.
  void lock() { lock(SteadyNowNs); }
  // Enters, the turn measured on `nowNs()`, the caller's clock in nanoseconds.
  template <typename NowNs>
  void lock(NowNs nowNs);
  // The turn stays with the thread: unlocking only ends this entry.
  void unlock() {}
  // The calling thread gives up its turn, if it has it.
  void LeaveTurn();

 private:
  static int64_t SteadyNowNs();
  // A number of the calling thread's own, never 0.
  static uint32_t ThreadToken() {
    thread_local uint32_t token = 0;
    if (token == 0) token = NewToken();
    return token;
  }
  static uint32_t NewToken();
  // True when the holder is to look at its turn's length before this entry
  // (others wait, and only every 64th entry).
  bool HandOnDue();
  void HandOn(uint32_t me);
  void WaitForTurn(uint32_t me);

  const std::chrono::nanoseconds turn_;
  const Clock::duration longWait_;
  std::atomic<uint32_t> holder_{0};    // the token of the thread whose turn it is; 0: nobody's
  std::atomic<uint64_t> entries_{0};   // the holder's entries (written by the holder only)
  std::atomic<int64_t> turnStart_{0};  // when the holder's turn began (the holder's clock, ns)
  std::atomic<int> waiting_{0};
  std::mutex waitLock_;  // guards the waiters' sleep, every hand-on and `handedOnBy_`
  std::condition_variable handedOn_;
  uint32_t handedOnBy_ = 0;  // the last holder to hand on: the others waiting go first
  std::string holderName_;   // the holder's thread label (or token), for the long-wait trace
};

template <typename NowNs>
void TurnTakingLock::lock(NowNs nowNs) {
  const uint32_t me = ThreadToken();
  // Only the holder itself ever takes the turn from the holder, so this
  // thread's own token read here is the truth.
  if (holder_.load(std::memory_order_relaxed) == me) {
    if (!HandOnDue() || nowNs() - turnStart_.load(std::memory_order_relaxed) < turn_.count()) return;
    HandOn(me);
  }
  WaitForTurn(me);
  turnStart_.store(nowNs(), std::memory_order_relaxed);
}

}  // namespace tamsel
