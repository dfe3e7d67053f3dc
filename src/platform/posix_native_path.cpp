/*
 * On POSIX, paths pass between strings and std::filesystem unchanged, because a name is just its
 * bytes; a failed current_path yields an empty string.
 */
#include <system_error>

#include "platform/native_path.h"

namespace tamsel {

std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(path);
}

std::string NarrowPath(const std::filesystem::path& path) {
  return path.string();
}

std::string CurrentDirectory() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

bool CurrentDirectoryHasANarrowName() {
  return true;  // a name is its bytes
}

}  // namespace tamsel
