/*
 * Standard output is standard error when both descriptors lead to one file, matched by device and
 * inode.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace tamsel {

bool StandardOutputIsStandardError() {
  struct stat out {};
  struct stat err {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

}  // namespace tamsel
