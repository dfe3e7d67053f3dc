// The whole automatic production run (scan, identification, file check,
// update of every controller, records, verdict) over 16 simulated controllers
// with W25X40CL chips and the 256 KiB default image, one board after another
// and with /J:16, with the plain and the fast protocol (/FAST): real and CPU
// time, the station's modeled time (what a wall clock on the line would
// show), each board's modeled time per run (its requests' latencies and its
// waits) and its driver requests.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "files/history_log.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/scratch_directory.h"
#include "run/device_inventory.h"
#include "run/op_status.h"
#include "run/recording_run_dialog.h"
#include "run/run_controller.h"
#include "run/test_machine_json.h"
#include "sim/test_machine.h"

namespace tamsel {
namespace {

constexpr std::size_t kControllers = 16;

void WriteImage(const std::string& path) {
  const std::vector<uint8_t> image = BuildImage();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

ProductionState AutomaticRunState(const std::string& directory) {
  ProductionState state;
  state.m_szStartDir = directory;
  state.options.m_bAutoMode = true;
  state.m_pINI.update_qor_584_spi_flash_rom = 1;
  SetFixedText(state.m_pINI.load_fw, "*.ROM");
  SetFixedText(state.m_pINI.iniPath, directory + "/584upd.ini");
  state.m_pINI.DEV.fill(1);
  return state;
}

// What the controllers' requests took so far, added up: their modeled time
// (latencies and waits) and their number.
struct BoardsTotal {
  uint64_t busyNs = 0;
  sim::RequestWaits waits;
  uint64_t requests = 0;

  uint64_t Ns() const { return busyNs + waits.mechanismNs + waits.sessionNs + waits.processorNs; }
  BoardsTotal Since(const BoardsTotal& before) const {
    return {busyNs - before.busyNs,
            {waits.mechanismNs - before.waits.mechanismNs, waits.sessionNs - before.waits.sessionNs,
             waits.processorNs - before.waits.processorNs},
            requests - before.requests};
  }
  void Add(const BoardsTotal& other) {
    busyNs += other.busyNs;
    waits.mechanismNs += other.waits.mechanismNs;
    waits.sessionNs += other.waits.sessionNs;
    waits.processorNs += other.waits.processorNs;
    requests += other.requests;
  }
};

BoardsTotal Boards(sim::Machine& machine) {
  BoardsTotal total;
  for (std::size_t c = 0; c < machine.ControllerCount(); ++c) {
    const sim::ControllerAccounting a = machine.Accounting(c);
    total.Add({a.busyNs, a.waits, a.requests});
  }
  return total;
}

// Arguments: the /J:n count, and 1 for /FAST.
void BM_AutomaticRun16Controllers(benchmark::State& state) {
  sim::TestMachine machine(MachineJson(ControllersAtBuses(kControllers)));
  ScratchDirectory work;
  WriteImage(work.Path("1300BC00.ROM"));
  History().SetDirectory(work.dir());
  History().SetEcho(nullptr);
  uint64_t modeledNs = 0;
  uint64_t fewestNs = UINT64_MAX;  // of one run: repeated runs must agree
  uint64_t mostNs = 0;
  BoardsTotal boards;
  double realSeconds = 0;
  double cpuSeconds = 0;  // of every thread of the process
  unsigned passed = 0;
  for (auto _ : state) {
    if (!IsQorIODriverLoaded() && !LoadQorIODriver()) {
      state.SkipWithError("the simulated driver did not load");
      break;
    }
    if (state.range(1) != 0) UseFastProtocol();
    const uint64_t virtualBefore = machine.stationNowNs();
    const BoardsTotal boardsBefore = Boards(machine.machine());
    const auto realBefore = std::chrono::steady_clock::now();
    const std::clock_t cpuBefore = std::clock();
    ProductionState run = AutomaticRunState(work.dir());
    run.options.jobs = static_cast<int>(state.range(0));
    run.options.fast = state.range(1) != 0;
    RecordingRunDialog dialog;
    InitDevProcess(run.devices);
    OnBnClickedButtonStart(run, dialog);
    realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
    cpuSeconds += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const uint64_t stationNs = machine.stationNowNs() - virtualBefore;
    modeledNs += stationNs;
    fewestNs = std::min(fewestNs, stationNs);
    mostNs = std::max(mostNs, stationNs);
    boards.Add(Boards(machine.machine()).Since(boardsBefore));
    for (std::size_t i = 0; i < kControllers; ++i) {
      passed += run.devices.slots[i].status == op_status::kUpdatePass ? 1u : 0u;
    }
  }
  History().SetEcho(stdout);
  History().SetDirectory("");
  const auto runs = static_cast<double>(state.iterations());
  state.counters["real_s_per_run"] = realSeconds / runs;
  state.counters["cpu_s_per_run"] = cpuSeconds / runs;
  state.counters["modeled_station_s_per_run"] = static_cast<double>(modeledNs) / 1e9 / runs;
  state.counters["modeled_station_s_fewest"] = static_cast<double>(fewestNs) / 1e9;
  state.counters["modeled_station_s_most"] = static_cast<double>(mostNs) / 1e9;
  const auto perBoard = [runs](uint64_t total) { return static_cast<double>(total) / runs / kControllers; };
  state.counters["modeled_s_per_board"] = perBoard(boards.Ns()) / 1e9;
  state.counters["latency_s_per_board"] = perBoard(boards.busyNs) / 1e9;
  state.counters["mechanism_wait_s_per_board"] = perBoard(boards.waits.mechanismNs) / 1e9;
  state.counters["session_wait_s_per_board"] = perBoard(boards.waits.sessionNs) / 1e9;
  state.counters["processor_wait_s_per_board"] = perBoard(boards.waits.processorNs) / 1e9;
  state.counters["requests_per_board"] = perBoard(boards.requests);
  state.counters["passed_per_run"] = passed / runs;
}
BENCHMARK(BM_AutomaticRun16Controllers)
    ->ArgNames({"jobs", "fast"})
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({1, 1})
    ->Args({16, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tamsel
