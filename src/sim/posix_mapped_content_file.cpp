#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/mapped_content_file.h"
#include "sim/mapped_view.h"

namespace tamsel::sim {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool FillErased(int fd, std::size_t from, std::size_t to) {
  const std::vector<uint8_t> erased(std::size_t{64} * 1024, 0xFF);
  while (from < to) {
    const std::size_t chunk = std::min(erased.size(), to - from);
    const ssize_t written = pwrite(fd, erased.data(), chunk, static_cast<off_t>(from));
    if (written <= 0) return false;
    from += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::unique_ptr<FlashStorage> MapContentFile(const std::string& path, std::size_t size, std::string& error) {
  FileDescriptor fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    error = "cannot open content file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "content file " + path + " is not a regular file";
    return nullptr;
  }
  const auto existing = static_cast<std::size_t>(info.st_size);
  if (existing > size) {
    error = ContentFileTooLarge(path, existing, size);
    return nullptr;
  }
  if (existing < size && !FillErased(fd.get(), existing, size)) {
    error = "cannot extend content file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (bytes == MAP_FAILED) {
    error = "cannot map content file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<MappedView>(static_cast<uint8_t*>(bytes), size,
                                      [](uint8_t* view, std::size_t length) { munmap(view, length); });
}

}  // namespace tamsel::sim
