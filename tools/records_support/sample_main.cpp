// tamsel_records_sample: writes the records of a made-up line of simulated
// stations, for the report's picture and for trying the report by hand:
//
//   tamsel_records_sample OUT_DIR [--stations N] [--days N] [--boards N] [--seed N] [--damaged]
//
// Each station's records go to OUT_DIR/<station>/tamselwin-records.jsonl.
// --damaged adds what a shared folder sometimes holds: a line of garbage in
// the first station's file and a last line cut short in the second's.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "records_support/record_sample.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tamsel_records_sample OUT_DIR [--stations N] [--days N] [--boards N] [--seed N] "
               "[--damaged]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::filesystem::path out = argv[1];
  tamsel::SampleLine line;
  bool damaged = false;
  bool garbageWritten = false;
  const std::map<std::string, int*> counts = {
      {"--stations", &line.stations}, {"--days", &line.days}, {"--boards", &line.boardsPerStationDay}};
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    const auto count = counts.find(option);
    if (option == "--damaged") {
      damaged = true;
    } else if (count != counts.end() && i + 1 < argc) {
      *count->second = std::atoi(argv[++i]);
    } else if (option == "--seed" && i + 1 < argc) {
      line.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      return Usage();
    }
  }
  if (line.stations < 1 || line.stations > 99 || line.days < 1 || line.days > 20 ||
      line.boardsPerStationDay < 1) {
    return Usage();
  }
  std::map<std::string, std::ofstream> files;
  tamsel::MakeSampleRecords(line, [&](const std::string& station, const std::string& record) {
    std::ofstream& file = files[station];
    if (!file.is_open()) {
      std::filesystem::create_directories(out / station);
      file.open(out / station / "tamselwin-records.jsonl", std::ios::binary | std::ios::trunc);
    }
    file << record;
    if (damaged && files.size() == 1 && file.tellp() > 4000 && !garbageWritten) {
      file << "\x02garbage \xff written by a broken copy\n";
      garbageWritten = true;
    }
  });
  if (damaged && files.size() > 1) {
    std::next(files.begin())->second << "{\"record\":\"board\",\"schema\":1,\"run_id\":\"cut-sh";
  }
  for (auto& [station, file] : files) {
    file.close();
    if (!file) {
      std::fprintf(stderr, "tamsel_records_sample: cannot write the records of %s\n", station.c_str());
      return 2;
    }
  }
  std::printf("%zu stations' records in %s\n", files.size(), out.string().c_str());
  return 0;
}
