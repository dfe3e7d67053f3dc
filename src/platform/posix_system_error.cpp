/*
 * Maps the program's named system errors onto errno values, and reads, sets and describes errno.
 * Both not-found names share ENOENT, a refused link is ELOOP as O_NOFOLLOW gives it, and a
 * non-regular file is EPERM as CheckOpened returns it.
 */
#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace tamsel {

const uint32_t kSystemErrorNotFound = ENOENT;
const uint32_t kSystemErrorPathNotFound = ENOENT;
const uint32_t kSystemErrorAccessDenied = EACCES;
const uint32_t kSystemErrorIsDirectory = EISDIR;
const uint32_t kSystemErrorExists = EEXIST;
const uint32_t kSystemErrorInvalid = EINVAL;
const uint32_t kSystemErrorLink = ELOOP;
const uint32_t kSystemErrorNotRegular = EPERM;
const uint32_t kSystemErrorDiskFull = ENOSPC;

uint32_t LastSystemError() {
  return static_cast<uint32_t>(errno);
}

void SetLastSystemError(uint32_t code) {
  errno = static_cast<int>(code);
}

std::string SystemErrorText(uint32_t code) {
  return std::strerror(static_cast<int>(code));
}

}  // namespace tamsel
