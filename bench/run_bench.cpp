// The whole automatic production run (scan, identification, file check,
// update of every controller, records, verdict) over 16 simulated controllers
// with W25X40CL chips and the 256 KiB default image, one board after another
// and with /J:16: real time, the station's modeled time (what a wall clock on
// the line would show) and each board's modeled time per run.

#include <benchmark/benchmark.h>
#include <unistd.h>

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

// The modeled time the controllers' requests took so far, added up.
uint64_t BoardsBusyNs(sim::Machine& machine) {
  uint64_t busy = 0;
  for (std::size_t c = 0; c < machine.ControllerCount(); ++c) busy += machine.Accounting(c).busyNs;
  return busy;
}

// Argument: the /J:n count.
void BM_AutomaticRun16Controllers(benchmark::State& state) {
  sim::TestMachine machine(MachineJson(ControllersAtBuses(kControllers)));
  ScratchDirectory work;
  WriteImage(work.Path("1300BC00.ROM"));
  History().SetDirectory(work.dir());
  History().SetEcho(nullptr);
  uint64_t modeledNs = 0;
  uint64_t boardsNs = 0;
  double realSeconds = 0;
  double cpuSeconds = 0;  // of every thread of the process
  unsigned passed = 0;
  for (auto _ : state) {
    if (!IsQorIODriverLoaded() && !LoadQorIODriver()) {
      state.SkipWithError("the simulated driver did not load");
      break;
    }
    const uint64_t virtualBefore = machine.stationNowNs();
    const uint64_t boardsBefore = BoardsBusyNs(machine.machine());
    const auto realBefore = std::chrono::steady_clock::now();
    const std::clock_t cpuBefore = std::clock();
    ProductionState run = AutomaticRunState(work.dir());
    run.options.jobs = static_cast<int>(state.range(0));
    RecordingRunDialog dialog;
    InitDevProcess(run.devices);
    OnBnClickedButtonStart(run, dialog);
    realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
    cpuSeconds += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    modeledNs += machine.stationNowNs() - virtualBefore;
    boardsNs += BoardsBusyNs(machine.machine()) - boardsBefore;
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
  state.counters["modeled_s_per_board"] = static_cast<double>(boardsNs) / 1e9 / runs / kControllers;
  state.counters["passed_per_run"] = passed / runs;
}
BENCHMARK(BM_AutomaticRun16Controllers)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tamsel
