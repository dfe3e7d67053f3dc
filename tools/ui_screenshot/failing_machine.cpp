/*
 * Builds the simulated machine for the pictures: it writes the default machine, then edits that
 * JSON text to add a faults entry with program_fails set to true after the dev1.bin entry.
 * SetUpFailingMachine then names the directory in TAMSEL_SIM and moves the process into ROOT/work
 * before making the platform from the environment.
 */
#include "ui_screenshot/failing_machine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/machine_loader.h"
#include "sim/platform_selection.h"

namespace tamsel::screenshot {

bool WriteMachineWithFailingSecondController(const std::filesystem::path& directory) {
  std::string error;
  if (!sim::WriteDefaultMachine(directory.string(), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  const std::filesystem::path file = directory / sim::kMachineFileName;
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  std::string json = text.str();
  // The search depends on the default machine's exact spacing; any change to it makes this
  // function return false.
  const std::string second = "\"content\": \"dev1.bin\", \"protected\": false }";
  const std::size_t at = json.find(second);
  if (at == std::string::npos) {
    std::fprintf(stderr, "unexpected default machine\n");
    return false;
  }
  json.insert(at + second.size(), ",\n      \"faults\": { \"program_fails\": true }");
  std::ofstream(file, std::ios::trunc) << json;
  return true;
}

std::unique_ptr<HardwarePlatform> SetUpFailingMachine(const std::filesystem::path& root) {
  const std::filesystem::path machine = root / "sim";
  std::filesystem::create_directories(root / "work");
  std::filesystem::create_directories(machine);
  if (!WriteMachineWithFailingSecondController(machine)) {
    return nullptr;
  }
#if defined(_WIN32)
  _putenv_s("TAMSEL_SIM", machine.string().c_str());
#else
  setenv("TAMSEL_SIM", machine.c_str(), 1);
#endif
  // The working directory changes for the whole process and stays changed even when making the
  // platform fails.
  std::filesystem::current_path(root / "work");
  std::string error;
  auto platform = MakeHardwarePlatformFromEnvironment(error);
  if (!platform) {
    std::fprintf(stderr, "%s\n", error.c_str());
  }
  return platform;
}

}  // namespace tamsel::screenshot
