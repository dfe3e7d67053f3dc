/*
 * Builds a simulated machine in a fresh temporary directory for one test and takes it down again.
 * The constructor writes the setup's files, loads the machine, wraps it in a SimulatedPlatform
 * bound as the process's hardware platform, points the driver at the directory and, if asked,
 * loads the driver. The destructor undoes all of this before removing the directory. Between
 * StartRecording and StopRecording the machine logs requests into the member vector.
 */
#include "sim/test_machine.h"

#include <fstream>
#include <random>
#include <system_error>

#include "hw/hardware_operations.h"
#include "sim/machine_loader.h"

namespace tamsel::sim {

namespace fs = std::filesystem;

namespace {

// A new directory of a random name: process IDs alone repeat (wine reuses
// small ones), so they cannot keep parallel tests apart.
fs::path MakeTemporaryDirectory() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // create_directory fails on a name that already exists, so a clash just moves on to the next
  // attempt; after 16 failures the empty path is returned, and the destructor then skips the
  // removal.
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("tamsel-sim-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
  }
  return {};
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

TestMachine::TestMachine(TestMachineSetup setup) : directory_(MakeTemporaryDirectory()) {
  if (setup.machineJson) WriteText(directory_ / kMachineFileName, *setup.machineJson);
  for (const ContentFile& file : setup.contentFiles) WriteFile(directory_ / file.name, file.bytes);
  if (setup.driverFiles) {
    WriteText(directory_ / "QorIo64.sys", "simulated driver\n");
    WriteText(directory_ / "QorIo.sys", "simulated driver\n");
  }
  std::unique_ptr<Machine> machine = LoadMachine(directory_.string(), error_, setup.makeChip);
  platform_ = std::make_unique<SimulatedPlatform>(std::move(machine), error_, directory_.string());
  BindHardwarePlatform(platform_.get());
  SetQorIODriverDirectory(directory_.string());
  if (setup.loadDriver) loaded_ = LoadQorIODriver();
}

TestMachine::~TestMachine() {
  // The request log points into recorded_, which dies with this object, so it is cleared first,
  // but only when a machine was loaded.
  if (platform_->machine() != nullptr) platform_->machine()->SetRequestLog(nullptr);
  UnloadQorIODriver();
  BindHardwarePlatform(nullptr);
  SetQorIODriverDirectory({});
  platform_.reset();
  std::error_code ec;
  if (!directory_.empty()) fs::remove_all(directory_, ec);
}

void TestMachine::StartRecording() {
  recorded_.clear();
  machine().SetRequestLog(&recorded_);
}

std::vector<RecordedRequest> TestMachine::StopRecording() {
  machine().SetRequestLog(nullptr);
  // StartRecording clears the moved-from vector before it is used again.
  return std::move(recorded_);
}

}  // namespace tamsel::sim
