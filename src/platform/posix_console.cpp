/*
 * Makes standard output unbuffered; on POSIX no console is opened, hence false.
 */
#include <cstdio>

#include "platform/console.h"

namespace tamsel {

bool OpenCommandConsole() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return false;
}

}  // namespace tamsel
