#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/standard_error.h"

namespace tamsel {

// The C runtime's stream, which /CMD may have reopened on a console: its
// handle must name something the system knows.
bool StandardErrorConnected() {
  const intptr_t handle = _get_osfhandle(_fileno(stderr));
  if (handle == -1 || handle == -2 || handle == 0) return false;
  return GetFileType(reinterpret_cast<HANDLE>(handle)) !=
         FILE_TYPE_UNKNOWN;  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace tamsel
