#pragma once
// The real machine on Windows with a given driver pair: the bytes the
// 32-bit and the 64-bit driver file must hold before the service may start.
// The program's own is MakeRealHardwarePlatform, with the pair it carries.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/hardware_platform.h"

namespace tamsel {

struct CarriedDriverPair {
  std::span<const uint8_t> driver32;
  std::span<const uint8_t> driver64;
};

std::unique_ptr<HardwarePlatform> MakeWindowsHardwarePlatform(CarriedDriverPair carried);

}  // namespace tamsel
