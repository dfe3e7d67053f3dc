#pragma once
// The threads a run starts to work on several controllers at once, started
// by the bound machine's system: real hardware's as the system does it, a
// simulated station's within its thread limit. A start the system refuses
// throws std::system_error, as std::thread does.

#include <functional>
#include <thread>

namespace tamsel {

std::thread StartWorkerThread(std::function<void()> body);

}  // namespace tamsel
