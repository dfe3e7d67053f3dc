/*
 * Implements the POSIX and Windows path rules as plain functions, which the PathStyle records
 * carry. JoinPath inserts a style's separator only when the directory does not already end in one,
 * and ResolvePath keeps absolute paths and joins relative ones under the directory using the
 * native style.
 */
#include "platform/path_style.h"

namespace tamsel {

bool IsPosixSeparator(char c) {
  return c == '/';
}

bool IsPosixAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

bool IsWindowsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Any leading slash or backslash counts as absolute. Otherwise there must be a letter, a colon and
// a separator, so "C:x", which is relative to drive C's current directory, gives false.
bool IsWindowsAbsolutePath(std::string_view path) {
  if (!path.empty() && IsWindowsSeparator(path.front())) {
    return true;  // "\\server\share", "\\.\device" or rooted on the current drive
  }
  const bool driveLetter =
      path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return driveLetter && path[1] == ':' && IsWindowsSeparator(path[2]);
}

std::string JoinPath(const PathStyle& style, std::string_view directory, std::string_view name) {
  if (directory.empty()) {
    return std::string(name);
  }
  std::string path(directory);
  // The style's own separator test decides. Under Windows rules, "C:\dir/" already ends in a
  // separator, so the result is "C:\dir/name".
  if (!style.isSeparator(path.back())) {
    path += style.separator;
  }
  path += name;
  return path;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  return JoinPath(NativePathStyle(), directory, name);
}

std::string ResolvePath(std::string_view directory, std::string_view path) {
  return NativePathStyle().isAbsolute(path) ? std::string(path) : JoinPath(directory, path);
}

}  // namespace tamsel
