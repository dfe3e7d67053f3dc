#include "platform/turn_taking_lock.h"

#include "platform/thread_label.h"
#include "platform/trace.h"

namespace tamsel {

namespace {

// While others wait, the holder reads the clock on every 64th entry only.
constexpr uint64_t kEntriesPerClockRead = 64;

// The calling thread (token `me`) by its label, else by its token.
std::string DescribeThread(uint32_t me) {
  const std::string_view label = ThreadLabel();
  return label.empty() ? "thread #" + std::to_string(me) : std::string(label);
}

}  // namespace

int64_t TurnTakingLock::SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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
// others waiting have had theirs; then takes it. A wait of `longWait_` is
// traced once, naming the holder.
void TurnTakingLock::WaitForTurn(uint32_t me) {
  std::unique_lock<std::mutex> waiting(waitLock_);
  waiting_.fetch_add(1, std::memory_order_relaxed);
  const auto myTurn = [this, me] {
    return holder_.load(std::memory_order_acquire) == 0 &&
           (handedOnBy_ != me || waiting_.load(std::memory_order_relaxed) == 1);
  };
  if (!handedOn_.wait_for(waiting, longWait_, myTurn)) {
    const std::string holder = holderName_;
    waiting.unlock();  // the trace's own lock is never taken under this one
    TRACE_ERR(
        "TurnTakingLock::lock", "%s has waited %lld ms for the turn; %s holds it and has not handed it on",
        DescribeThread(me).c_str(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longWait_).count()),
        holder.c_str());
    waiting.lock();
    handedOn_.wait(waiting, myTurn);
  }
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  handedOnBy_ = 0;
  holderName_ = DescribeThread(me);
  entries_.store(1, std::memory_order_relaxed);
  holder_.store(me, std::memory_order_release);
}

}  // namespace tamsel
