/*
 * Decides whether two paths name one file. It first compares the volume serial number and the
 * 64-bit file index that the system reports for each opened path, which matches different
 * spellings and hard links of one file. Only when either path cannot be opened or queried does it
 * fall back to comparing full path names, ignoring case, so two spellings of a path that does not
 * exist yet can still match.
 */
#include <windows.h>

#include <optional>
#include <vector>

#include "platform/same_file.h"

namespace tamsel {

namespace {

// Volume serial plus the high and low file index together identify a file on its volume, so equal
// triples mean one file.
struct FileIdentity {
  DWORD volumeSerial;
  DWORD indexHigh;
  DWORD indexLow;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an existing file or directory. Only its attributes are
// read (no access right asked), and a directory opens too.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // The full sharing mode lets the open succeed even while other handles hold the file for
  // reading, writing or deleting.
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow};
}

// The full path ("." and ".." resolved, "/" read as "\"), or nothing.
std::optional<std::string> FullPath(const std::string& path) {
  // With a zero-size buffer the call returns the size needed including the terminating null, e.g.
  // 20 for a 19-character full path.
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::vector<char> full(needed);
  const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  // On success the second call returns the length without the null, so a result of at least needed
  // means the result did not fit the buffer.
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  return std::string(full.data(), length);
}

// Compares exactly size() characters of each string under the invariant locale with case ignored,
// so the result does not depend on the user's locale.
bool EqualIgnoringCase(const std::string& first, const std::string& second) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, first.c_str(), static_cast<int>(first.size()),
                        second.c_str(), static_cast<int>(second.size())) == CSTR_EQUAL;
}

}  // namespace

bool PathsNameOneFile(const std::string& first, const std::string& second) {
  const std::optional<FileIdentity> firstIdentity = IdentityOf(first);
  const std::optional<FileIdentity> secondIdentity = IdentityOf(second);
  if (firstIdentity && secondIdentity) {
    return *firstIdentity == *secondIdentity;
  }
  // Reached when either identity is missing, e.g. a path that does not exist yet:
  // "C:\Work\..\a.txt" and "c:/a.txt" both resolve to C:\a.txt in some letter case and compare
  // equal.
  const std::optional<std::string> firstFull = FullPath(first);
  const std::optional<std::string> secondFull = FullPath(second);
  return firstFull && secondFull && EqualIgnoringCase(*firstFull, *secondFull);
}

}  // namespace tamsel
