/*
 * On POSIX, marking a file hidden only checks that the path exists.
 */
#include <sys/stat.h>

#include "platform/hidden_mark.h"

namespace tamsel {

bool MarkHidden(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace tamsel
