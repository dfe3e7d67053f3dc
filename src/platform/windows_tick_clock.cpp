#include <windows.h>

#include "platform/tick_clock.h"

namespace tamsel {

namespace {

// The system's millisecond tick count since start; it wraps after 49.7 days,
// which the 32-bit differences taken by its users absorb.
class SystemTicks final : public TickClock {
 public:
  uint32_t NowMs() override { return GetTickCount(); }
};

}  // namespace

TickClock& SteadyTickClock() {
  static SystemTicks clock;
  return clock;
}

}  // namespace tamsel
