#include "run/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <thread>

#include "hw/controller_time.h"
#include "hw/hardware_operations.h"
#include "hw/thread_driver_session.h"
#include "run/dialog_thread_queue.h"

namespace tamsel {

namespace {

// How long the dialog's thread waits for a worker's call before it pumps the
// window messages again.
constexpr std::chrono::milliseconds kPumpInterval{10};

// The console's overall progress, kept on the dialog's thread.
class OverallProgress {
 public:
  explicit OverallProgress(std::size_t devices) : percents_(devices, 0) {}

  void Report(std::size_t device, uint32_t percent) {
    percents_[device] = percent;
    Show();
  }
  // A device whose work is over counts 100; shown once progress has begun.
  void Finish(std::size_t device) {
    percents_[device] = 100;
    if (shown_ >= 0) Show();
  }

 private:
  void Show() {
    uint64_t sum = 0;
    for (uint32_t percent : percents_) sum += percent;
    const auto overall = static_cast<int>(sum / percents_.size());
    if (overall != shown_) {
      shown_ = overall;
      std::cout << '\r' << overall << "%..." << std::flush;
    }
  }

  std::vector<uint32_t> percents_;
  int shown_ = -1;
};

std::vector<uint8_t> LoadedImage(const FirmwareFile& firmware) {
  if (!firmware.pSpiromBuffer) return {};
  return {firmware.pSpiromBuffer->begin(), firmware.pSpiromBuffer->end()};
}

// What the workers share: the state (each worker writes only its own
// device's slot and element of `compared`), the loaded image they copy, the
// queue to the dialog's thread and the next device to take. The dialog, the
// tally and the progress are the dialog thread's.
struct ParallelRun {
  ParallelRun(ProductionState& runState, const std::vector<std::size_t>& runDevices, RunDialog& runDialog,
              Tally& runTally)
      : state(runState),
        devices(runDevices),
        loadedImage(LoadedImage(runState.firmware)),
        workerDialog(queue, runDialog),
        compared(runDevices.size()),
        dialog(runDialog),
        tally(runTally),
        progress(runDevices.size()) {}

  ProductionState& state;
  const std::vector<std::size_t>& devices;
  const std::vector<uint8_t> loadedImage;
  DialogThreadQueue queue;
  QueuedRunDialog workerDialog;
  std::atomic<std::size_t> next{0};
  std::vector<std::optional<std::string>> compared;
  RunDialog& dialog;
  Tally& tally;
  OverallProgress progress;
  std::size_t finished = 0;
};

// One device on a worker, on its line of modeled time from `lineStart`;
// returns where the line ended.
uint64_t WorkOnOneDevice(ParallelRun& run, std::size_t k, uint64_t lineStart) {
  const std::size_t index = run.devices[k];
  const DeviceSlot& slot = run.state.devices.slots[index];
  std::vector<uint8_t> image = run.loadedImage;  // the update keeps this chip's tables in it
  std::optional<ProgressReporter> console;
  if (run.state.options.m_bCmdMode) {
    console.emplace([&run, k](uint32_t percent) {
      run.queue.Post([&run, k, percent] { run.progress.Report(k, percent); });
    });
  }
  ControllerTimeLine line(slot.bus, slot.device, slot.function, lineStart);
  const DeviceWorkResult result =
      WorkOnDevice(run.state, index, image, run.workerDialog, console ? &*console : nullptr);
  const uint64_t lineEnd = line.End();
  run.compared[k] = result.comparedFw;
  run.queue.Post([&run, k, index, counted = result.counted] {
    CountOutcome(run.state, index, counted, run.dialog, run.tally);
    run.progress.Finish(k);
    ++run.finished;
  });
  return lineEnd;
}

void Worker(ParallelRun& run, uint64_t runStart) {
  const ThreadDriverSession session;  // under the fast protocol, the worker's own
  uint64_t lineStart = runStart;
  for (std::size_t k = run.next.fetch_add(1); k < run.devices.size(); k = run.next.fetch_add(1)) {
    lineStart = WorkOnOneDevice(run, k, lineStart);
  }
  LeaveConfigAccessTurn();
}

}  // namespace

void WorkOnDevicesAtOnce(ProductionState& state, const std::vector<std::size_t>& devices, int jobs,
                         RunDialog& dialog, Tally& tally) {
  if (devices.empty()) return;
  ParallelRun run(state, devices, dialog, tally);
  const uint64_t runStart = StationTimeNs();
  LeaveConfigAccessTurn();  // the workers make the accesses from here on
  const std::size_t workerCount =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), devices.size());
  std::vector<std::thread> workers;
  workers.reserve(workerCount);
  for (std::size_t w = 0; w < workerCount; ++w) {
    workers.emplace_back(Worker, std::ref(run), runStart);
  }
  while (run.finished < devices.size()) {
    run.queue.RunPosted(kPumpInterval);
    dialog.vPumpMessages();
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::optional<std::string>& compared : run.compared) {
    if (compared) tally.strFW = *compared;
  }
}

}  // namespace tamsel
