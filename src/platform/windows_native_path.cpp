#include <windows.h>

#include "platform/native_path.h"

namespace tamsel {

namespace {

// The ANSI form of a wide text; false when a character has none (no
// best-fit stand-ins: a name with a stand-in names another file).
// A UTF-8 ANSI code page has every character and takes neither the flag nor
// the report.
bool ToAnsi(const std::wstring& wide, std::string& narrow) {
  narrow.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* report = utf8 ? nullptr : &lossy;
  const int needed = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, report);
  if (needed <= 0 || lossy != FALSE) return false;
  narrow.resize(static_cast<std::size_t>(needed));
  return WideCharToMultiByte(CP_ACP, flags, wide.data(), length, narrow.data(), needed, nullptr, report) ==
             needed &&
         lossy == FALSE;
}

std::wstring FromAnsi(const std::string& narrow) {
  if (narrow.empty()) return {};
  const int length = static_cast<int>(narrow.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, narrow.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
  if (needed > 0) MultiByteToWideChar(CP_ACP, 0, narrow.data(), length, wide.data(), needed);
  return wide;
}

std::wstring WideCurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(needed, L'\0');
  const DWORD length = needed == 0 ? 0 : GetCurrentDirectoryW(needed, directory.data());
  directory.resize(length < needed ? length : 0);
  return directory;
}

}  // namespace

std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(FromAnsi(path));
}

std::string NarrowPath(const std::filesystem::path& path) {
  std::string narrow;
  return ToAnsi(path.wstring(), narrow) ? narrow : std::string();
}

// The whole directory, however long: the size asked first, then read.
std::string CurrentDirectory() {
  const DWORD needed = GetCurrentDirectoryA(0, nullptr);
  std::string directory(needed, '\0');
  const DWORD length = needed == 0 ? 0 : GetCurrentDirectoryA(needed, directory.data());
  directory.resize(length < needed ? length : 0);
  return directory;
}

bool CurrentDirectoryHasANarrowName() {
  std::string narrow;
  return ToAnsi(WideCurrentDirectory(), narrow);
}

}  // namespace tamsel
