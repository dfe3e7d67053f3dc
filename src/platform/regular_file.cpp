/*
 * Moves and closes a RegularFile's handle, and writes a whole buffer through repeated WriteOnce
 * calls, the same on every platform.
 */
#include "platform/regular_file.h"

#include <utility>

#include "platform/system_error.h"

namespace tamsel {

RegularFile::~RegularFile() {
  int error = 0;
  Close(error);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    int error = 0;
    Close(error);
    // The moved-from file loses its handle, so only one object ever closes it.
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

bool RegularFile::WriteAll(std::string_view bytes, int& error) {
  error = 0;
  while (!bytes.empty()) {
    const Written written = WriteOnce(bytes);
    // A call that takes no bytes ends the loop and reports its error, or a full disk when it gave
    // none; otherwise the loop would never advance.
    if (written.bytes == 0) {
      error = written.error != 0 ? written.error : static_cast<int>(kSystemErrorDiskFull);
      return false;
    }
    bytes.remove_prefix(written.bytes);
  }
  return true;
}

}  // namespace tamsel
