#pragma once
// Test support: starts the built tamselwin (TamselWin.exe on Windows) in a
// working directory, on a simulated machine directory (or on the real bus),
// and collects its exit code, standard output and standard error. A run that
// does not end within the time limit is killed and reported as hung. The
// program is the one built beside the test program that starts it.

#include <string>
#include <utility>
#include <vector>

namespace tamsel {

struct TamselwinResult {
  int exitCode = -1;
  bool hung = false;
  std::string out;
  std::string err;
};

struct TamselwinLaunch {
  std::string workDirectory;
  std::string machineDirectory;  // empty: TAMSEL_SIM unset, the real bus
  std::vector<std::string> arguments;
  int timeLimitSeconds = 120;
  // Further environment variables of the run (name, value).
  std::vector<std::pair<std::string, std::string>> environment = {};
};

// Starts `program` as the launch says and waits for it.
TamselwinResult LaunchProgram(const std::string& program, const TamselwinLaunch& launch);

// The path of the tamselwin program in the test program's own directory.
std::string TamselwinBesideThisProgram();

inline TamselwinResult RunTamselwin(const TamselwinLaunch& launch) {
  return LaunchProgram(TamselwinBesideThisProgram(), launch);
}

}  // namespace tamsel
