// tamselwin-report over a station's year: 500,000 board records (and their
// run records) of a made-up line of five simulated stations in one records
// file, read, summed up and made into the page (the page is not written to
// disk, and no browser draws it).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/scratch_directory.h"
#include "records_support/record_sample.h"
#include "report/chart_scripts.h"
#include "report/record_input.h"
#include "report/report_page.h"

namespace {

constexpr int kBoards = 500000;

// The records file, made once for all repetitions.
const std::string& RecordsFile() {
  static tamsel::ScratchDirectory dir;
  static const std::string path = [] {
    std::string file = dir.Path("tamselwin-records.jsonl");
    std::ofstream out(file, std::ios::binary);
    tamsel::SampleLine line;
    line.stations = 5;
    line.days = 20;
    line.boardsPerStationDay = kBoards / (line.stations * line.days);
    tamsel::MakeSampleRecords(line, [&out](const std::string&, const std::string& record) { out << record; });
    return file;
  }();
  return path;
}

void BM_Report500000Boards(benchmark::State& state) {
  const std::string& file = RecordsFile();
  for (auto _ : state) {
    tamsel::YieldSummary summary;
    tamsel::ReadRecordFiles({file}, summary, [](const tamsel::ReadProgress&) {});
    const std::string page =
        tamsel::ReportPage(summary, tamsel::CarriedChartScripts(), tamsel::PageFacts{"now", "bench"});
    benchmark::DoNotOptimize(page.data());
    if (summary.totals.passed + summary.totals.failed + summary.totals.none != kBoards) {
      state.SkipWithError("not every board was counted");
    }
  }
  state.counters["records_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoards);
}
// One report a repetition; the median of three is the figure (the machine's
// load drifts). The CPU time is the whole process's, every decoding thread's.
BENCHMARK(BM_Report500000Boards)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
