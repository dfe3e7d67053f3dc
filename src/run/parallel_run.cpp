#include "run/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "files/history_log.h"
#include "hw/controller_time.h"
#include "hw/hardware_operations.h"
#include "hw/thread_driver_session.h"
#include "hw/worker_threads.h"
#include "platform/failure_report.h"
#include "platform/interrupt_request.h"
#include "platform/thread_label.h"
#include "run/dialog_thread_queue.h"

namespace tamsel {

namespace {

// How long the dialog's thread waits for a worker's call before it pumps the
// window messages again.
constexpr std::chrono::milliseconds kPumpInterval{10};

// The console's overall progress, kept on the dialog's thread. Each text is
// one write on the history's echo, so a history line never splits it.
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
      History().Echo("\r" + std::to_string(overall) + "%...");
    }
  }

  std::vector<uint32_t> percents_;
  int shown_ = -1;
};

std::vector<uint8_t> LoadedImage(const FirmwareFile& firmware) {
  if (!firmware.pSpiromBuffer) return {};
  return {firmware.pSpiromBuffer->begin(), firmware.pSpiromBuffer->end()};
}

// Where a device's work stands, as the worker leaves it for the dialog's thread.
enum DeviceEnd : int { kWorking, kEndedCounted, kEndedNotCounted };

// What the workers share: the state (each worker writes only its own
// device's slot and elements k of `compared`, `work` and `ends`), the loaded
// image they copy, the queue to the dialog's thread and the next device to
// take. The dialog, the tally, the records and the progress are the dialog
// thread's.
struct ParallelRun {
  ParallelRun(ProductionState& runState, const std::vector<std::size_t>& runDevices, RunDialog& runDialog,
              Tally& runTally, BoardLedger& runLedger, RunRecords& runRecords)
      : state(runState),
        devices(runDevices),
        loadedImage(LoadedImage(runState.firmware)),
        workerDialog(queue, runDialog),
        compared(runDevices.size()),
        work(runDevices.size()),
        ends(std::make_unique<std::atomic<int>[]>(runDevices.size())),
        seen(runDevices.size(), false),
        dialog(runDialog),
        tally(runTally),
        ledger(runLedger),
        records(runRecords),
        progress(runDevices.size()) {}

  ProductionState& state;
  const std::vector<std::size_t>& devices;
  const std::vector<uint8_t> loadedImage;
  DialogThreadQueue queue;
  QueuedRunDialog workerDialog;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> workersRunning{0};
  std::vector<std::optional<std::string>> compared;
  std::vector<BoardWork> work;               // per device k: what its record takes from its work
  std::unique_ptr<std::atomic<int>[]> ends;  // per device k: a DeviceEnd
  std::vector<bool> seen;                    // device k's end is taken in (dialog's thread)
  std::size_t ended = 0;                     // devices whose end is taken in (dialog's thread)
  RunDialog& dialog;
  Tally& tally;
  BoardLedger& ledger;
  RunRecords& records;
  OverallProgress progress;
};

// The next device for a worker, unless an interrupt came or none is left.
std::optional<std::size_t> TakeNextDevice(ParallelRun& run) {
  if (InterruptRequested()) return std::nullopt;
  const std::size_t k = run.next.fetch_add(1);
  return k < run.devices.size() ? std::optional<std::size_t>(k) : std::nullopt;
}

// The work on device k, on its line of modeled time from `lineStart`, which
// moves on to where the line ended.
DeviceWorkResult WorkOnDeviceOnItsLine(ParallelRun& run, std::size_t k, uint64_t& lineStart,
                                       BoardSteps& steps) {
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
  DeviceWorkResult result =
      WorkOnDevice(run.state, index, image, run.workerDialog, console ? &*console : nullptr, steps);
  lineStart = line.End();
  return result;
}

// Device k on a worker, its trace lines marked with its name. Whatever
// happens in its work, the device ends with its outcome set and marked done
// for the dialog's thread, and the worker has left its configuration turn.
void WorkOnOneDevice(ParallelRun& run, std::size_t k, uint64_t& lineStart) {
  const std::size_t index = run.devices[k];
  run.ledger.Started(index);
  const DeviceWorkResult result = GuardBoardWork(run.state, index, [&run, k, &lineStart](BoardSteps& steps) {
    const ScopedThreadLabel label(BoardName(run.devices[k]), LabelUse::kTracePrefix);
    DeviceWorkResult work = WorkOnDeviceOnItsLine(run, k, lineStart, steps);
    run.compared[k] = work.comparedFw;
    return work;
  });
  run.work[k] = result.work;
  LeaveConfigAccessTurn();
  run.ends[k].store(result.counted ? kEndedCounted : kEndedNotCounted, std::memory_order_release);
}

// Leaves the worker's configuration turn and counts the worker out,
// however its loop ends.
class WorkerExit {
 public:
  explicit WorkerExit(ParallelRun& run) : run_(run) {}
  ~WorkerExit() {
    LeaveConfigAccessTurn();
    run_.workersRunning.fetch_sub(1, std::memory_order_release);
  }
  WorkerExit(const WorkerExit&) = delete;
  WorkerExit& operator=(const WorkerExit&) = delete;

 private:
  ParallelRun& run_;
};

void Worker(ParallelRun& run, uint64_t runStart) {
  const WorkerExit exit(run);
  const ThreadDriverSession session;  // under the fast protocol, the worker's own
  uint64_t lineStart = runStart;
  while (const std::optional<std::size_t> k = TakeNextDevice(run)) {
    WorkOnOneDevice(run, *k, lineStart);
  }
}

// Starts up to `count` workers. A start the system refuses (a process
// limit) is reported, and the run goes on with the workers that started.
void StartWorkers(ParallelRun& run, std::size_t count, uint64_t runStart, std::vector<std::thread>& workers) {
  for (std::size_t w = 0; w < count; ++w) {
    run.workersRunning.fetch_add(1, std::memory_order_relaxed);
    try {
      workers.push_back(StartWorkerThread([&run, runStart] { Worker(run, runStart); }));
    } catch (const std::exception& error) {
      run.workersRunning.fetch_sub(1, std::memory_order_relaxed);
      ReportFailure(kRunRoutine, __LINE__,
                    "Cannot start worker " + std::to_string(w + 1) + " of " + std::to_string(count) + " (" +
                        error.what() + "); " +
                        (w == 0 ? std::string("the boards are worked on in turn")
                                : "the run goes on with " + std::to_string(w)));
      return;
    }
  }
}

// Joins the workers however the dialog's thread leaves the run, after
// leaving its own configuration turn (a worker may wait for it).
class JoinWorkers {
 public:
  explicit JoinWorkers(std::vector<std::thread>& workers) : workers_(workers) {}
  ~JoinWorkers() {
    LeaveConfigAccessTurn();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
  }
  JoinWorkers(const JoinWorkers&) = delete;
  JoinWorkers& operator=(const JoinWorkers&) = delete;

 private:
  std::vector<std::thread>& workers_;
};

// On the dialog's thread: counts the outcome of every device whose end it
// has not taken in yet; the bar steps to where a run in turn stands after
// as many devices as have ended.
void TakeInEnds(ParallelRun& run, const std::vector<std::size_t>& ending) {
  for (const std::size_t k : ending) {
    run.seen[k] = true;
    const std::size_t index = run.devices[k];
    const std::size_t barDevice = run.devices[run.ended++];
    const bool counted = run.ends[k].load(std::memory_order_acquire) == kEndedCounted;
    CountOutcome(run.state, index, counted, run.dialog, run.tally, barDevice);
    run.records.Board(run.state, index, counted, run.work[k]);
    run.progress.Finish(k);
    run.ledger.Finished(index, run.state.devices.slots[index].status);
  }
}

// One pass of the dialog's thread: the calls the workers posted, then the
// ends of the devices that had ended before those calls were taken, the
// window messages, and the configuration turn left (a queued call or a
// window message may have touched the hardware; the workers must not wait).
void DialogPass(ParallelRun& run, std::chrono::milliseconds wait) {
  std::vector<std::size_t> ending;
  for (std::size_t k = 0; k < run.devices.size(); ++k) {
    if (!run.seen[k] && run.ends[k].load(std::memory_order_acquire) != kWorking) ending.push_back(k);
  }
  run.queue.RunPosted(wait);
  TakeInEnds(run, ending);
  run.dialog.vPumpMessages();
  LeaveConfigAccessTurn();
}

}  // namespace

std::size_t WorkOnDevicesAtOnce(ProductionState& state, const std::vector<std::size_t>& devices, int jobs,
                                RunDialog& dialog, Tally& tally, BoardLedger& ledger, RunRecords& records) {
  if (devices.empty()) return 0;
  ParallelRun run(state, devices, dialog, tally, ledger, records);
  const ScopedThreadLabel label("the dialog thread", LabelUse::kDiagnostics);
  const uint64_t runStart = StationTimeNs();
  LeaveConfigAccessTurn();  // the workers make the accesses from here on
  const std::size_t workerCount =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), devices.size());
  std::vector<std::thread> workers;
  workers.reserve(workerCount);
  const JoinWorkers join(workers);
  StartWorkers(run, workerCount, runStart, workers);
  if (workers.empty()) return 0;
  while (run.workersRunning.load(std::memory_order_acquire) > 0) {
    DialogPass(run, kPumpInterval);
  }
  DialogPass(run, std::chrono::milliseconds(0));  // what the last worker left
  for (const std::optional<std::string>& compared : run.compared) {
    if (compared) tally.strFW = *compared;
  }
  return std::min(run.next.load(), devices.size());
}

}  // namespace tamsel
