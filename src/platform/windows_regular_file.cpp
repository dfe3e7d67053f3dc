#include <windows.h>

#include <limits>
#include <utility>

#include "platform/regular_file.h"
#include "platform/system_error.h"

namespace tamsel {

namespace {

struct ModeAccess {
  RegularFileMode mode;
  DWORD access;
  DWORD disposition;
  bool followsLink;
  bool emptyOnceChecked;
};

// Appends ask for FILE_APPEND_DATA without FILE_WRITE_DATA: the system then
// puts every write at the end of the file as one piece, whoever else appends.
constexpr DWORD kAppendAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ModeAccess kModeAccess[] = {
    {RegularFileMode::kRead, GENERIC_READ, OPEN_EXISTING, false, false},
    {RegularFileMode::kReadFollowingLink, GENERIC_READ, OPEN_EXISTING, true, false},
    {RegularFileMode::kCreateNew, kAppendAccess, CREATE_NEW, false, false},
    {RegularFileMode::kOpenOrCreate, GENERIC_WRITE, OPEN_ALWAYS, false, false},
    {RegularFileMode::kReplace, GENERIC_WRITE, OPEN_ALWAYS, false, true},
    {RegularFileMode::kAppend, kAppendAccess, OPEN_EXISTING, false, false},
    {RegularFileMode::kAppendOrCreate, kAppendAccess, OPEN_ALWAYS, false, false},
    {RegularFileMode::kHold, GENERIC_READ, OPEN_ALWAYS, false, false},
    {RegularFileMode::kReadWriteOrCreate, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, false, false},
};

// Another instance may use the same file at the same time (two instances
// append to one history.log), and a file may be deleted while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

int LastError() {
  const DWORD code = GetLastError();
  return static_cast<int>(code != 0 ? code : ERROR_GEN_FAILURE);
}

// Sets the end of the file through the handle itself.
bool SetEnd(HANDLE handle, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Zero when the opened handle is a regular file on a disk made ready for
// use, else the error that refuses it. A pipe or a device (a name such as
// CON or NUL opens one wherever it stands) is not a file on a disk; the link
// or junction itself is what the open reached when it was not followed.
int CheckOpened(HANDLE handle, const ModeAccess& mode) {
  SetLastError(0);
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    return static_cast<int>(GetLastError() != 0 ? GetLastError() : kSystemErrorNotRegular);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == 0) {
    return LastError();
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return static_cast<int>(kSystemErrorIsDirectory);
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return static_cast<int>(kSystemErrorLink);
  }
  if (mode.emptyOnceChecked) {
    // As a plain create that replaces a file: a hidden or system file is refused.
    if ((information.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
      return ERROR_ACCESS_DENIED;
    }
    if (!SetEnd(handle, 0)) {
      return LastError();
    }
  }
  return 0;
}

// The handle's file position.
std::uint64_t Position(HANDLE handle) {
  LARGE_INTEGER position{};
  return SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0
             ? static_cast<std::uint64_t>(position.QuadPart)
             : 0;
}

// Writers of one file take turns, one whole write each, by an exclusive lock
// on one byte far past any end the file reaches. The append mode keeps apart
// the lines of writers that all use it on Windows; where the system puts an
// append at the end in two steps (wine does), the turn keeps them apart too.
class WriteTurn {
 public:
  explicit WriteTurn(HANDLE handle) : handle_(handle) {
    at_.Offset = 0xFFFFFFFEu;
    at_.OffsetHigh = 0x7FFFFFFFu;
    taken_ = LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at_) != 0;
  }
  ~WriteTurn() {
    if (taken_) {
      UnlockFileEx(handle_, 0, 1, 0, &at_);
    }
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

 private:
  HANDLE handle_;
  OVERLAPPED at_{};
  bool taken_ = false;
};

DWORD ChunkOf(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

}  // namespace

RegularFile RegularFile::Open(const std::string& path, RegularFileMode mode, int& error) {
  error = 0;
  const ModeAccess& access = RowOfMode(kModeAccess, mode);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (access.followsLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      CreateFileA(path.c_str(), access.access, kShareAll, nullptr, access.disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return RegularFile();
  }
  RegularFile file(reinterpret_cast<std::intptr_t>(handle));
  error = CheckOpened(handle, access);
  if (error != 0) {
    int ignored = 0;
    file.Close(ignored);
  }
  return file;
}

RegularFile::Written RegularFile::WriteOnce(std::string_view bytes) {
  Written written;
  const WriteTurn turn(HandleOf(handle_));
  DWORD count = 0;
  if (WriteFile(HandleOf(handle_), bytes.data(), ChunkOf(bytes.size()), &count, nullptr) == 0) {
    written.error = LastError();
  }
  written.bytes = count;
  // In append mode the position follows the bytes this write put at the end.
  written.end = Position(HandleOf(handle_));
  if (written.bytes < bytes.size() && written.error == 0) {
    written.error = static_cast<int>(kSystemErrorDiskFull);
  }
  return written;
}

bool RegularFile::WriteAllAt(std::uint64_t offset, std::string_view bytes, int& error) {
  error = 0;
  while (!bytes.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (WriteFile(HandleOf(handle_), bytes.data(), ChunkOf(bytes.size()), &count, &at) == 0 || count == 0) {
      error = count == 0 && GetLastError() == 0 ? static_cast<int>(kSystemErrorDiskFull) : LastError();
      return false;
    }
    bytes.remove_prefix(count);
    offset += count;
  }
  return true;
}

bool RegularFile::Read(std::uint8_t* into, std::size_t capacity, std::size_t& got, int& error) {
  error = 0;
  got = 0;
  while (got < capacity) {
    DWORD count = 0;
    if (ReadFile(HandleOf(handle_), into + got, ChunkOf(capacity - got), &count, nullptr) == 0) {
      error = LastError();
      return false;
    }
    if (count == 0) {
      break;
    }
    got += count;
  }
  return true;
}

bool RegularFile::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t capacity, std::size_t& got,
                         int& error) {
  error = 0;
  got = 0;
  while (got < capacity) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + got) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD count = 0;
    if (ReadFile(HandleOf(handle_), into + got, ChunkOf(capacity - got), &count, &at) == 0) {
      if (GetLastError() == ERROR_HANDLE_EOF) {
        break;
      }
      error = LastError();
      return false;
    }
    if (count == 0) {
      break;
    }
    got += count;
  }
  return true;
}

bool RegularFile::Size(std::uint64_t& size, int& error) const {
  LARGE_INTEGER length{};
  if (GetFileSizeEx(HandleOf(handle_), &length) == 0) {
    error = LastError();
    return false;
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

// An append handle may not set the end itself; a second handle on the very
// same file (reopened from this one, not from the path) does it.
bool RegularFile::Truncate(std::uint64_t size, int& error) {
  if (SetEnd(HandleOf(handle_), size)) {
    return true;
  }
  const HANDLE writer = ReOpenFile(HandleOf(handle_), GENERIC_WRITE, kShareAll, 0);
  if (writer == INVALID_HANDLE_VALUE) {
    error = LastError();
    return false;
  }
  const bool set = SetEnd(writer, size);
  if (!set) {
    error = LastError();
  }
  CloseHandle(writer);
  return set;
}

bool RegularFile::Close(int& error) {
  if (!isOpen()) {
    return true;
  }
  if (CloseHandle(HandleOf(std::exchange(handle_, kNoHandle))) == 0) {
    error = LastError();
    return false;
  }
  return true;
}

}  // namespace tamsel
