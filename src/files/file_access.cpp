/*
 * Implements the file helpers over std::filesystem and RegularFile. The writers open through
 * OpenToWrite, which refuses a regular file without the owner-write bit before opening. They close
 * through CloseKeepingError, which reports a close error only when nothing failed before.
 * Whole-file writes remove the path after a failed write or close, while appends cut back only
 * their own bytes. Status queries take an error_code, so a failing query gives false instead of
 * throwing.
 */
#include "files/file_access.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/native_path.h"
#include "platform/regular_file.h"
#include "platform/same_file.h"
#include "platform/system_error.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

// A regular file without a write permission bit carries the read-only mark;
// the writers here refuse it even where the process could override it (root).
bool CarriesReadOnlyMark(const std::string& path) {
  std::error_code code;
  // symlink_status looks at a final link itself, so a link is never regular here and never carries
  // the mark; only the owner-write bit counts.
  const fs::file_status status = fs::symlink_status(FileSystemPath(path), code);
  return !code && fs::is_regular_file(status) &&
         (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Opens a file to write, refusing one with the read-only mark first.
RegularFile OpenToWrite(const std::string& path, RegularFileMode mode, int& error) {
  if (CarriesReadOnlyMark(path)) {
    // The default RegularFile is not open, which callers treat as failure.
    error = static_cast<int>(kSystemErrorAccessDenied);
    return RegularFile();
  }
  return RegularFile::Open(path, mode, error);
}

// The file is closed in every case; a close error replaces `error` only when `ok` was true, so the
// first cause is kept.
bool CloseKeepingError(RegularFile& file, bool ok, int& error) {
  int closeError = 0;
  if (!file.Close(closeError) && ok) {
    error = closeError;
    return false;
  }
  return ok;
}

// After a short append: cuts back this writer's own bytes, and only while
// they still end the file, so a line another writer appended after them is
// never cut.
void RollBackOwnBytes(RegularFile& file, const RegularFile::Written& written) {
  std::uint64_t size = 0;
  int error = 0;
  // written.end is the file size right after these bytes. Example: a 100-byte file gets 30 of 50
  // bytes, so end is 130. While the size is still 130 it is cut back to 100; a size of 150 means
  // another writer followed, so nothing is cut.
  if (written.bytes > 0 && written.end >= written.bytes && file.Size(size, error) && size == written.end) {
    file.Truncate(written.end - written.bytes, error);
  }
}

}  // namespace

bool PathExists(const std::string& path) {
  std::error_code code;
  return fs::exists(FileSystemPath(path), code);
}

bool IsRegularFile(const std::string& path) {
  std::error_code code;
  return fs::is_regular_file(FileSystemPath(path), code);
}

bool IsReadWriteFile(const std::string& path) {
  std::error_code code;
  const fs::file_status status = fs::status(FileSystemPath(path), code);
  // status follows links, so a link to a read-write file counts; a failed query or a directory
  // gives false.
  if (code || !fs::exists(status) || fs::is_directory(status)) {
    return false;
  }
  const fs::perms perms = status.permissions();
  return (perms & fs::perms::owner_read) != fs::perms::none &&
         (perms & fs::perms::owner_write) != fs::perms::none;
}

bool DeleteFileIfPresent(const std::string& path, int& error) {
  error = 0;
  std::error_code code;
  const fs::file_status status = fs::symlink_status(FileSystemPath(path), code);
  if (!fs::exists(status)) {
    return true;
  }
  if (fs::is_directory(status)) {
    error = static_cast<int>(kSystemErrorIsDirectory);
    return false;
  }
  if (CarriesReadOnlyMark(path)) {
    error = static_cast<int>(kSystemErrorAccessDenied);
    return false;
  }
  // Cleared first so an earlier call's code is not reported for this remove; when the remove sets
  // none, the error_code's value is used.
  SetLastSystemError(0);
  // remove returns false without a code when nothing was removed, which still counts as deleted.
  if (!fs::remove(FileSystemPath(path), code) && code) {
    const uint32_t lastError = LastSystemError();
    error = lastError != 0 ? static_cast<int>(lastError) : code.value();
    return false;
  }
  return true;
}

bool DeleteFileIfPresent(const std::string& path) {
  int error = 0;
  return DeleteFileIfPresent(path, error);
}

bool CreateFileIfAbsent(const std::string& path, int& error) {
  error = 0;
  RegularFile file = OpenToWrite(path, RegularFileMode::kOpenOrCreate, error);
  // An existing file is opened and closed again unchanged.
  return file.isOpen() && CloseKeepingError(file, true, error);
}

namespace {

// Writes all bytes to the file opened in `mode`; a failed write removes the
// partial file.
bool WriteFile(const std::string& path, RegularFileMode mode, std::string_view bytes, int& error,
               bool* opened) {
  error = 0;
  RegularFile file = OpenToWrite(path, mode, error);
  // Set before the open failure returns, so callers can tell a failed open from a failed write.
  if (opened != nullptr) {
    *opened = file.isOpen();
  }
  if (!file.isOpen()) {
    return false;
  }
  const bool written = file.WriteAll(bytes, error);
  if (!CloseKeepingError(file, written, error)) {
    // Reached after a failed write or close, never after a failed open.
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes, int& error, bool* opened) {
  return WriteFile(path, RegularFileMode::kReplace, bytes, error, opened);
}

bool WriteNewFile(const std::string& path, std::string_view bytes, int& error, bool* opened) {
  return WriteFile(path, RegularFileMode::kCreateNew, bytes, error, opened);
}

bool AppendToFile(const std::string& path, std::string_view bytes, int& error, AppendTarget target) {
  error = 0;
  const RegularFileMode mode =
      target == AppendTarget::kCreateWhenAbsent ? RegularFileMode::kAppendOrCreate : RegularFileMode::kAppend;
  RegularFile file = OpenToWrite(path, mode, error);
  if (!file.isOpen()) {
    return false;
  }
  const RegularFile::Written written = file.WriteOnce(bytes);
  // A single WriteOnce call; a short count is a failed append, with the error the write reported.
  if (written.bytes != bytes.size()) {
    error = written.error;
    RollBackOwnBytes(file, written);
    // Closed with ok false, so a close error does not replace the write's error.
    CloseKeepingError(file, false, error);
    return false;
  }
  return CloseKeepingError(file, true, error);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, int& error) {
  error = 0;
  bytes.clear();
  RegularFile file = RegularFile::Open(path, RegularFileMode::kRead, error);
  if (!file.isOpen()) {
    return false;
  }
  // The loop ends at end of file (got 0) or on a failed read; the result is whether error stayed
  // 0.
  uint8_t chunk[65536];
  std::size_t got = 0;
  while (file.Read(chunk, sizeof chunk, got, error) && got > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return error == 0;
}

bool CopyWholeFile(const std::string& source, const std::string& target, int& error) {
  error = 0;
  // An existing target that is a directory or lacks read or write permission is refused before the
  // source is read.
  if (PathExists(target) && !IsReadWriteFile(target)) {
    error = static_cast<int>(kSystemErrorAccessDenied);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(source, bytes, error)) {
    return false;
  }
  // The whole source is held in memory, then written whole, so a failed write leaves no half
  // target.
  return WriteWholeFile(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        error);
}

bool NamesSameFile(const std::string& first, const std::string& second) {
  return PathsNameOneFile(first, second);
}

}  // namespace tamsel
