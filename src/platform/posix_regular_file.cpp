/*
 * Opens and uses regular files through POSIX descriptors. Each RegularFileMode maps to open flags
 * through a table, and every opened descriptor must prove to be a regular file before Open hands
 * it out; when it is refused, the returned RegularFile is closed and error holds the reason. Reads
 * and writes repeat calls that a signal interrupts, and reads go on until the buffer is full or
 * the file ends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/regular_file.h"

namespace tamsel {

namespace {

// emptyOnceChecked replaces O_TRUNC: the file is emptied only in CheckOpened, after its type is
// known, so nothing that is not a regular file gets truncated.
struct ModeFlags {
  RegularFileMode mode;
  int flags;
  bool emptyOnceChecked;
};

// O_NONBLOCK keeps a FIFO or a device from holding the open; it is cleared
// once the descriptor proved to be a regular file.
constexpr int kAlways = O_NONBLOCK | O_CLOEXEC;
// O_NOFOLLOW makes every mode except kReadFollowingLink and kCreateNew fail on a final symbolic
// link; in kCreateNew, O_CREAT with O_EXCL already refuses any existing name, links included.
constexpr ModeFlags kModeFlags[] = {
    {RegularFileMode::kRead, O_RDONLY | O_NOFOLLOW, false},
    {RegularFileMode::kReadFollowingLink, O_RDONLY, false},
    {RegularFileMode::kCreateNew, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, false},
    {RegularFileMode::kOpenOrCreate, O_WRONLY | O_CREAT | O_NOFOLLOW, false},
    {RegularFileMode::kReplace, O_WRONLY | O_CREAT | O_NOFOLLOW, true},
    {RegularFileMode::kAppend, O_WRONLY | O_APPEND | O_NOFOLLOW, false},
    {RegularFileMode::kAppendOrCreate, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, false},
    {RegularFileMode::kHold, O_RDONLY | O_CREAT | O_NOFOLLOW, false},
    {RegularFileMode::kReadWriteOrCreate, O_RDWR | O_CREAT | O_NOFOLLOW, false},
};

int Descriptor(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// Zero when the open descriptor is a regular file made ready for use, else
// the error that refuses it.
int CheckOpened(int fd, const ModeFlags& mode) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return errno;
  }
  // A directory and any other non-regular type get distinct errors, EISDIR and EPERM, and
  // posix_system_error names these as directory and not-regular.
  if (S_ISDIR(status.st_mode)) {
    return EISDIR;
  }
  if (!S_ISREG(status.st_mode)) {
    return EPERM;
  }
  // Blocking is restored, so later reads and writes wait instead of failing with EAGAIN.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return errno;
  }
  if (mode.emptyOnceChecked && ftruncate(fd, 0) != 0) {
    return errno;
  }
  return 0;
}

// Repeats one read call (given how much is read so far) until `capacity`
// bytes are in, the file ends or the call fails; an interrupted call is
// repeated.
template <typename ReadOnce>
bool ReadUntilFullOrEnd(std::size_t capacity, std::size_t& got, int& error, ReadOnce readOnce) {
  error = 0;
  got = 0;
  while (got < capacity) {
    // got counts the bytes already stored, so each further call continues after them; a short read
    // that is not the end is simply followed by another call.
    const ssize_t count = readOnce(got);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      error = errno;
      return false;
    }
    // Zero means end of file: the read succeeds with got below capacity.
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

RegularFile RegularFile::Open(const std::string& path, RegularFileMode mode, int& error) {
  error = 0;
  const ModeFlags& flags = RowOfMode(kModeFlags, mode);
  // The mode 0666, less the umask, applies only when the open creates the file.
  const int fd = open(path.c_str(), flags.flags | kAlways, 0666);
  if (fd < 0) {
    error = errno;
    return RegularFile();
  }
  RegularFile file(fd);
  // On refusal the descriptor is closed and the check's error is kept in error, not any error from
  // closing.
  error = CheckOpened(fd, flags);
  if (error != 0) {
    int ignored = 0;
    file.Close(ignored);
  }
  return file;
}

RegularFile::Written RegularFile::WriteOnce(std::string_view bytes) {
  Written written;
  ssize_t count = -1;
  do {
    count = write(Descriptor(handle_), bytes.data(), bytes.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    written.error = errno;
    return written;
  }
  written.bytes = static_cast<std::size_t>(count);
  // end is the descriptor's position after the write, which with O_APPEND is the file's end; a
  // failed lseek reports 0.
  const off_t end = lseek(Descriptor(handle_), 0, SEEK_CUR);
  written.end = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  // For example, 100 bytes asked and 60 taken gives bytes 60 with error ENOSPC.
  if (written.bytes < bytes.size()) {
    written.error = ENOSPC;  // a regular file takes fewer bytes only when it has no room
  }
  return written;
}

bool RegularFile::WriteAllAt(std::uint64_t offset, std::string_view bytes, int& error) {
  error = 0;
  while (!bytes.empty()) {
    const ssize_t count = pwrite(Descriptor(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // A write that takes zero bytes would never advance the loop, so it is reported as a full
    // disk.
    if (count <= 0) {
      error = count < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

bool RegularFile::Read(std::uint8_t* into, std::size_t capacity, std::size_t& got, int& error) {
  return ReadUntilFullOrEnd(capacity, got, error, [&](std::size_t done) {
    return read(Descriptor(handle_), into + done, capacity - done);
  });
}

bool RegularFile::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t capacity, std::size_t& got,
                         int& error) {
  return ReadUntilFullOrEnd(capacity, got, error, [&](std::size_t done) {
    // Each repeated call reads at offset + done: a 16-byte read answered with 10 bytes continues
    // at offset + 10 for the remaining 6.
    return pread(Descriptor(handle_), into + done, capacity - done, static_cast<off_t>(offset + done));
  });
}

bool RegularFile::Size(std::uint64_t& size, int& error) const {
  struct stat status {};
  if (fstat(Descriptor(handle_), &status) != 0) {
    error = errno;
    return false;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool RegularFile::Truncate(std::uint64_t size, int& error) {
  if (ftruncate(Descriptor(handle_), static_cast<off_t>(size)) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool RegularFile::Close(int& error) {
  if (!isOpen()) {
    return true;
  }
  // The handle is cleared before close, so a second Close, or the destructor, does nothing even
  // when this close fails.
  const int fd = Descriptor(std::exchange(handle_, kNoHandle));
  // EINTR from close counts as closed.
  if (close(fd) != 0 && errno != EINTR) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace tamsel
