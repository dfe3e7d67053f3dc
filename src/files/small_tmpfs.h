#pragma once
// Test support: a tiny tmpfs mounted inside a scratch directory, to run the
// writers against a full or a read-only disk. Mounting needs the right to
// (root in CI); where it is refused, or the system has no tmpfs (Windows),
// mounted() is false and the test skips.

#if __has_include(<sys/mount.h>)
#include <sys/mount.h>
#define TAMSEL_HAVE_TMPFS 1
#endif

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/path_style.h"
#include "platform/scratch_directory.h"

namespace tamsel {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(const char* size = "size=16k") : path_(scratch_.Path("small")) {
    std::filesystem::create_directory(path_);
#if defined(TAMSEL_HAVE_TMPFS)
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, size) == 0;
#else
    (void)size;
#endif
  }
  ~SmallTmpfs() {
#if defined(TAMSEL_HAVE_TMPFS)
    if (mounted_) {
      umount(path_.c_str());
    }
#endif
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool mounted() const {
    return mounted_;
  }
  const std::string& dir() const {
    return path_;
  }
  std::string Path(const std::string& name) const {
    return JoinPath(path_, name);
  }

  // Remounts the file system read-only: then nobody, root included, can
  // create, change or delete anything in it. False where that is refused.
  bool MakeReadOnly() const {
#if defined(TAMSEL_HAVE_TMPFS)
    return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
    return false;
#endif
  }

  // Fills the remaining space with a file named "filler".
  void Fill() const {
    std::FILE* filler = std::fopen(Path("filler").c_str(), "wb");
    if (filler == nullptr) {
      return;
    }
    const std::string block(512, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }

 private:
  ScratchDirectory scratch_;
  std::string path_;
  bool mounted_ = false;
};

}  // namespace tamsel
