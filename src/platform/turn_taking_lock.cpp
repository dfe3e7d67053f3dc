#include "platform/turn_taking_lock.h"

namespace tamsel {

namespace {

// While others wait, the holder reads the clock on every 64th entry only.
constexpr uint64_t kEntriesPerClockRead = 64;

}  // namespace

int64_t TurnTakingLock::SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t TurnTakingLock::NewToken() {
  static std::atomic<uint32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool TurnTakingLock::HandOnDue() {
  const uint64_t entries = entries_.load(std::memory_order_relaxed);
  entries_.store(entries + 1, std::memory_order_relaxed);
  return waiting_.load(std::memory_order_relaxed) != 0 && entries % kEntriesPerClockRead == 0;
}

void TurnTakingLock::LeaveTurn() {
  const uint32_t me = ThreadToken();
  if (holder_.load(std::memory_order_relaxed) == me) HandOn(me);
}

// The holder `me`, outside the section, gives the turn up; a waiter is woken.
void TurnTakingLock::HandOn(uint32_t me) {
  const std::lock_guard<std::mutex> waiting(waitLock_);
  holder_.store(0, std::memory_order_release);
  handedOnBy_ = me;
  handedOn_.notify_one();
}

// Sleeps until the turn is nobody's and, when `me` handed it on last, the
// others waiting have had theirs; then takes it.
void TurnTakingLock::WaitForTurn(uint32_t me) {
  std::unique_lock<std::mutex> waiting(waitLock_);
  waiting_.fetch_add(1, std::memory_order_relaxed);
  handedOn_.wait(waiting, [this, me] {
    return holder_.load(std::memory_order_acquire) == 0 &&
           (handedOnBy_ != me || waiting_.load(std::memory_order_relaxed) == 1);
  });
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  handedOnBy_ = 0;
  entries_.store(1, std::memory_order_relaxed);
  holder_.store(me, std::memory_order_release);
}

}  // namespace tamsel
