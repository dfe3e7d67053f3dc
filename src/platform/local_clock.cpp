/*
 * Supplies one function-local static clock whose Now() answers SystemLocalTime(); every call to
 * SystemLocalClock returns that same object.
 */
#include "platform/local_clock.h"

namespace tamsel {

namespace {

class SystemClock final : public LocalClock {
 public:
  LocalDateTime Now() override { return SystemLocalTime(); }
};

}  // namespace

LocalClock& SystemLocalClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace tamsel
