/*
 * Carries calls from worker threads to the dialog's thread. Post appends a closure under the lock
 * and wakes the waiter; RunPosted takes every waiting closure at once and runs them outside the
 * lock. QueuedRunDialog turns each view call into such a closure, holding the target dialog by
 * reference and the arguments by copy, so the target must outlive every queued call.
 */
#include "run/dialog_thread_queue.h"

#include <utility>

namespace tamsel {

void DialogThreadQueue::Post(Call call) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }
  // Notified after the lock is released, so the woken thread need not block on it.
  posted_.notify_one();
}

void DialogThreadQueue::RunPosted(std::chrono::milliseconds wait) {
  std::deque<Call> due;
  {
    std::unique_lock<std::mutex> guard(lock_);
    posted_.wait_for(guard, wait, [this] { return !calls_.empty(); });
    // Swapping empties the queue in one step; calls posted while these run wait for the next pass.
    due.swap(calls_);
  }
  // Run outside the lock, so a call that posts again does not deadlock.
  for (Call& call : due) {
    call();
  }
}

// A worker never resets the rows (the count it would get back is the
// dialog thread's); the rows are reset there with the count as it stands.
void QueuedRunDialog::vResetListRows(uint8_t& uc584Host) {
  // Mutable so the target can write through its reference parameter into the closure's copy, which
  // is then discarded.
  queue_.Post([&target = target_, count = uc584Host]() mutable { target.vResetListRows(count); });
}

void QueuedRunDialog::vSetListCell(int row, int column, const std::string& text) {
  queue_.Post([&target = target_, row, column, text] { target.vSetListCell(row, column, text); });
}

void QueuedRunDialog::vSetStatusCellPass(int row, const std::string& text) {
  queue_.Post([&target = target_, row, text] { target.vSetStatusCellPass(row, text); });
}

void QueuedRunDialog::vSetStatusCellFail(int row, const std::string& text) {
  queue_.Post([&target = target_, row, text] { target.vSetStatusCellFail(row, text); });
}

void QueuedRunDialog::vRefreshDevCheckBoxes(int mode) {
  queue_.Post([&target = target_, mode] { target.vRefreshDevCheckBoxes(mode); });
}

void QueuedRunDialog::vDisableDialogControls() {
  queue_.Post([&target = target_] { target.vDisableDialogControls(); });
}

void QueuedRunDialog::vEnableDialogControls() {
  queue_.Post([&target = target_] { target.vEnableDialogControls(); });
}

void QueuedRunDialog::vStartRunProgress(int deviceCount) {
  queue_.Post([&target = target_, deviceCount] { target.vStartRunProgress(deviceCount); });
}

void QueuedRunDialog::vStepRunProgress(int deviceCount, int deviceIndex, bool anyFailure) {
  queue_.Post([&target = target_, deviceCount, deviceIndex, anyFailure] {
    target.vStepRunProgress(deviceCount, deviceIndex, anyFailure);
  });
}

void QueuedRunDialog::ShowWarning(const std::string& text) {
  queue_.Post([&target = target_, text] { target.ShowWarning(text); });
}

void QueuedRunDialog::EndDialog(int result) {
  queue_.Post([&target = target_, result] { target.EndDialog(result); });
}

}  // namespace tamsel
