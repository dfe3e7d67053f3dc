/*
 * Maps a content file shared, for reading and writing, with POSIX mmap. It wraps the view in a
 * MappedView that calls munmap with the same length when destroyed.
 */
#include <sys/mman.h>

#include <cerrno>

#include "platform/system_error.h"
#include "sim/mapped_view.h"

namespace tamsel::sim {

std::unique_ptr<FlashStorage> MapFileShared(const RegularFile& file, const std::string& path,
                                            std::size_t size, std::string& error) {
  // The file's handle is used as a file descriptor, and offset 0 maps from the file's start.
  void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(file.handle()), 0);
  if (bytes == MAP_FAILED) {
    error = "cannot map content file " + path + ": " + SystemErrorText(errno);
    return nullptr;
  }
  // A captureless lambda converts to MappedView's plain function pointer type Unmap.
  return std::make_unique<MappedView>(static_cast<uint8_t*>(bytes), size,
                                      [](uint8_t* view, std::size_t length) { munmap(view, length); });
}

}  // namespace tamsel::sim
