/*
 * Keeps a process-wide count of interrupts that the platform's handler increments and the run
 * reads to decide whether to hand out more boards. The first interrupt prints one notice and any
 * later one prints another. A closing console also runs an action that is stored under a mutex.
 */
#include "platform/interrupt_request.h"

#include <atomic>
#include <mutex>

namespace tamsel {

namespace {

constexpr char kFirstNotice[] =
    "Interrupted: no further board is started; the boards in flight are finished first, then the run "
    "ends with its records.\n";
constexpr char kLaterNotice[] =
    "Interrupted again: the boards in flight are still being finished; this interrupt is ignored.\n";

std::atomic<unsigned> g_interrupts{0};
// RequestInterrupt runs inside a POSIX signal handler, where only a lock-free atomic can be
// touched.
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler needs a lock-free counter");

struct ClosingState {
  std::mutex lock;
  std::function<void()> action;
};

ClosingState& Closing() {
  static ClosingState state;
  return state;
}

template <std::size_t N>
void Notice(const char (&text)[N]) {
  // N counts the terminating NUL, so N - 1 writes the text without it.
  WriteInterruptNotice(text, static_cast<unsigned>(N - 1));
}

}  // namespace

bool InterruptRequested() {
  return g_interrupts.load(std::memory_order_acquire) != 0;
}

void RequestInterrupt() {
  // fetch_add returns the previous count, so the first interrupt sees 0 and gets the first notice,
  // even when two interrupts race.
  if (g_interrupts.fetch_add(1, std::memory_order_acq_rel) == 0) {
    Notice(kFirstNotice);
  } else {
    Notice(kLaterNotice);
  }
}

void ConsoleClosing() {
  RequestInterrupt();
  ClosingState& closing = Closing();
  // Holding the lock while the action runs keeps SetClosingAction from replacing or destroying it
  // in the middle of the call.
  const std::lock_guard<std::mutex> guard(closing.lock);
  if (closing.action) closing.action();
}

void SetClosingAction(std::function<void()> action) {
  ClosingState& closing = Closing();
  const std::lock_guard<std::mutex> guard(closing.lock);
  closing.action = std::move(action);
}

void ForgetInterrupts() {
  // Only clears the count; the closing action stays in place.
  g_interrupts.store(0, std::memory_order_release);
}

}  // namespace tamsel
