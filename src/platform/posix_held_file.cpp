/*
 * Reads a whole file into memory through a descriptor that stays open until destruction. A failed
 * open or read leaves the bytes empty and sets an error text that names the failed call.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/held_file.h"

namespace tamsel {

HeldFile::HeldFile(const std::string& path) : handle_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (handle_ < 0) {
    Fail("open");
    return;
  }
  std::array<uint8_t, 65536> chunk{};
  for (;;) {
    const ssize_t got = read(static_cast<int>(handle_), chunk.data(), chunk.size());
    // A read interrupted by a signal is retried rather than failing the load.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Fail("read");
      return;
    }
    if (got == 0) break;
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + got);
  }
  held_ = true;
}

HeldFile::~HeldFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool HeldFile::Fail(const char* call) {
  error_ = std::string(call) + " failed: " + std::strerror(errno);
  bytes_.clear();
  return false;
}

}  // namespace tamsel
