/*
 * Provides one shared tick clock that counts milliseconds since its first use, taken from the
 * steady clock so that changes to the wall clock don't move it.
 */
#include <chrono>

#include "platform/tick_clock.h"

namespace tamsel {

namespace {

class SteadyClock final : public TickClock {
 public:
  uint32_t NowMs() override {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    // The cast to 32 bits wraps the count after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

TickClock& SteadyTickClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace tamsel
