#pragma once
// The real machine's hardware side, whichever platform this is: on Linux the
// in-process driver over sysfs, on Windows the service control manager with
// the carried kernel driver.

#include <memory>

#include "platform/hardware_platform.h"

namespace tamsel {

std::unique_ptr<HardwarePlatform> MakeRealHardwarePlatform();

}  // namespace tamsel
