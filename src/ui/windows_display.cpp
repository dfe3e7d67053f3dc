#include <windows.h>

#include "ui/view_factory.h"

namespace tamsel {

bool DisplayAvailable() {
  // A service or a program started on a window station of its own has
  // nobody to answer its windows: it runs headless.
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (station == nullptr ||
      GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof(flags), nullptr) == FALSE) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace tamsel
