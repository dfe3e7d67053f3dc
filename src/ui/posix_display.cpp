/*
 * A display counts as available when DISPLAY or WAYLAND_DISPLAY is set and not empty.
 */
#include <cstdlib>

#include "ui/view_factory.h"

namespace tamsel {

bool DisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace tamsel
