#pragma once
// How paths are written: the separator that joins a directory and a name, and
// which paths are absolute. Both styles are plain rules, testable anywhere;
// NativePathStyle() is the one of the platform the program runs on.

#include <string>
#include <string_view>

namespace tamsel {

struct PathStyle {
  char separator;
  bool (*isAbsolute)(std::string_view path);
  bool (*isSeparator)(char c);
};

// POSIX: "/" joins; a path is absolute when it starts with "/".
bool IsPosixAbsolutePath(std::string_view path);
bool IsPosixSeparator(char c);
// Windows: "\" joins ("%s\%s"), "/" is read as a separator too; a path is
// absolute with a drive letter and a separator ("C:\x"), as a UNC or device
// path ("\\server\share", "\\.\name"), or rooted on the current drive ("\x").
bool IsWindowsAbsolutePath(std::string_view path);
bool IsWindowsSeparator(char c);

inline constexpr PathStyle kPosixPathStyle{'/', IsPosixAbsolutePath, IsPosixSeparator};
inline constexpr PathStyle kWindowsPathStyle{'\\', IsWindowsAbsolutePath, IsWindowsSeparator};

// The running platform's style.
const PathStyle& NativePathStyle();

// Joins a directory and a name with the style's separator; an empty
// directory leaves the name alone, and a directory already ending in a
// separator gets no second one.
std::string JoinPath(const PathStyle& style, std::string_view directory, std::string_view name);
std::string JoinPath(std::string_view directory, std::string_view name);

// The path itself when it is absolute, else the path joined under the directory.
std::string ResolvePath(std::string_view directory, std::string_view path);

}  // namespace tamsel
