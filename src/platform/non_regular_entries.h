#pragma once
// Test support: things at a path that are not regular files, which the
// program must refuse as its own files without waiting on them. On POSIX a
// FIFO without a reader or writer (a blocking open would wait for ever); on
// Windows device names, which open the device wherever they stand, and a
// named pipe with a server listening.

#include <string>
#include <vector>

#include "platform/scratch_directory.h"

#if defined(_WIN32)
#include <windows.h>

#include <random>
#else
#include <sys/stat.h>
#endif

namespace tamsel {

// Makes a symbolic link; false where the system or the user cannot.
inline bool MakeSymlink(const std::string& target, const std::string& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

class NonRegularEntries {
 public:
  explicit NonRegularEntries(const ScratchDirectory& directory) {
#if defined(_WIN32)
    std::random_device seed;
    const std::string pipe = "\\\\.\\pipe\\tamsel-" + std::to_string(seed()) + std::to_string(seed());
    pipe_ = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 4, 512, 512, 0,
                             nullptr);
    paths_ = {directory.Path("NUL"), directory.Path("CON"), pipe};
#else
    const std::string fifo = directory.Path("fifo");
    if (mkfifo(fifo.c_str(), 0600) == 0) {
      paths_ = {fifo};
    }
#endif
  }
  ~NonRegularEntries() {
#if defined(_WIN32)
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
#endif
  }
  NonRegularEntries(const NonRegularEntries&) = delete;
  NonRegularEntries& operator=(const NonRegularEntries&) = delete;

  // Empty when none could be made.
  const std::vector<std::string>& paths() const {
    return paths_;
  }

  // Each entry is still what it was (a FIFO not replaced by a file).
  bool Unchanged() const {
#if defined(_WIN32)
    return pipe_ != INVALID_HANDLE_VALUE;
#else
    std::error_code error;
    return !paths_.empty() && std::filesystem::is_fifo(paths_.front(), error);
#endif
  }

 private:
  std::vector<std::string> paths_;
#if defined(_WIN32)
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
#endif
};

}  // namespace tamsel
