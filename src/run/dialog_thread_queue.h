#pragma once
// The calls that workers of a parallel run hand to the dialog's thread: every
// view call (status cells, progress bar, message boxes) and every change of
// the run's tally happens there, in the order the workers posted them, while
// that thread pumps the window messages as in a one-after-another run.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "run/run_dialog.h"

namespace tamsel {

class DialogThreadQueue {
 public:
  using Call = std::function<void()>;

  // From any thread.
  void Post(Call call);
  // On the dialog's thread: runs every posted call in order; when none is
  // waiting, first waits up to `wait` (real time) for one.
  void RunPosted(std::chrono::milliseconds wait);

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<Call> calls_;
};

// The run dialog as a worker sees it: each call is posted to the dialog's
// thread for `target`. The worker's pump does nothing (the dialog's thread
// pumps); calls that answer something are not a worker's to make.
class QueuedRunDialog final : public RunDialog {
 public:
  QueuedRunDialog(DialogThreadQueue& queue, RunDialog& target) : queue_(queue), target_(target) {}

  void vResetListRows(uint8_t& uc584Host) override;
  void vSetListCell(int row, int column, const std::string& text) override;
  void vSetStatusCellPass(int row, const std::string& text) override;
  void vSetStatusCellFail(int row, const std::string& text) override;
  void vRefreshDevCheckBoxes(int mode) override;
  void vDisableDialogControls() override;
  void vEnableDialogControls() override;
  void vStartRunProgress(int deviceCount) override;
  void vStepRunProgress(int deviceCount, int deviceIndex, bool anyFailure) override;
  void vPumpMessages() override {}
  void ShowWarning(const std::string& text) override;
  void EndDialog(int result) override;

 private:
  DialogThreadQueue& queue_;
  RunDialog& target_;
};

}  // namespace tamsel
