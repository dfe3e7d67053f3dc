/*
 * Standard error counts as connected when its descriptor is open.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/standard_error.h"

namespace tamsel {

bool StandardErrorConnected() {
  return fcntl(STDERR_FILENO, F_GETFD) != -1;
}

}  // namespace tamsel
