/*
 * Picks the simulated platform when the simulator variable names a machine directory, else the
 * real hardware platform.
 */
#include "sim/platform_selection.h"

#include <cstdlib>

#include "platform/real_hardware_platform.h"
#include "sim/simulated_platform.h"

namespace tamsel {

std::unique_ptr<HardwarePlatform> MakeHardwarePlatformFromEnvironment(std::string& error) {
  error.clear();
  const char* machineDirectory = std::getenv(kSimulatorVariable);
  // An unset or empty variable falls through to real hardware.
  if (machineDirectory != nullptr && machineDirectory[0] != '\0') {
    return sim::MakeSimulatedPlatform(machineDirectory, error);
  }
  return MakeRealHardwarePlatform();
}

}  // namespace tamsel
