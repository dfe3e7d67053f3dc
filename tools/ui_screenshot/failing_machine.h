#pragma once
// The pictures' simulated machine: the default machine with two
// controllers, the second of which cannot be programmed.
#include <filesystem>
#include <memory>

#include "platform/hardware_platform.h"

namespace tamsel::screenshot {

// Writes the machine into the directory; false (with a message on standard
// error) when it cannot.
bool WriteMachineWithFailingSecondController(const std::filesystem::path& directory);

// Makes ROOT/work and ROOT/sim, writes the machine into ROOT/sim, names it in
// TAMSEL_SIM, enters ROOT/work and returns the simulated platform; nullptr
// (with a message on standard error) when a step fails.
std::unique_ptr<HardwarePlatform> SetUpFailingMachine(const std::filesystem::path& root);

}  // namespace tamsel::screenshot
