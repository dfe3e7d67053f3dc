/*
 * Starts a worker thread through the bound platform, or as a plain std::thread when none is bound.
 */
#include "hw/worker_threads.h"

#include "hw/hardware_operations.h"
#include "platform/hardware_platform.h"

namespace tamsel {

std::thread StartWorkerThread(std::function<void()> body) {
  HardwarePlatform* platform = BoundHardwarePlatform();
  return platform != nullptr ? platform->StartThread(std::move(body)) : std::thread(std::move(body));
}

}  // namespace tamsel
