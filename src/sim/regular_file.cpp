/*
 * Opens and writes machine-directory files only as regular files, turning each failure into one
 * line that names the path. Both whole-file writers go through WriteWhole and differ only in the
 * open mode.
 */
#include "sim/regular_file.h"

#include <string_view>

#include "platform/system_error.h"

namespace tamsel::sim {

namespace {

// Reinterprets the bytes as characters without copying them, for WriteAll's text parameter.
std::string_view Text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool WriteWhole(RegularFileMode mode, const std::string& path, std::span<const uint8_t> bytes,
                std::string& error) {
  RegularFile file = OpenRegularFile(path, mode, error);
  if (!file.isOpen()) return false;
  int code = 0;
  // Close runs only after the write succeeded, and whichever step failed supplies the code for the
  // message.
  if (!file.WriteAll(Text(bytes), code) || !file.Close(code)) {
    error = "cannot write " + path + ": " + SystemErrorText(code);
    return false;
  }
  return true;
}

}  // namespace

RegularFile OpenRegularFile(const std::string& path, RegularFileMode mode, std::string& error) {
  int code = 0;
  RegularFile file = RegularFile::Open(path, mode, code);
  // Link and non-regular codes get their own messages, and any other nonzero code gets the system
  // text. The file is returned in every case, so callers test isOpen.
  if (code == static_cast<int>(kSystemErrorLink)) {
    error = path + " is a symbolic link; only a regular file is used";
  } else if (code == static_cast<int>(kSystemErrorNotRegular)) {
    error = path + " is not a regular file";
  } else if (code != 0) {
    error = "cannot open " + path + ": " + SystemErrorText(code);
  }
  return file;
}

bool WriteNewRegularFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  return WriteWhole(RegularFileMode::kCreateNew, path, bytes, error);
}

bool ReplaceRegularFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  // Emptied only after the handle proved to be a regular file.
  return WriteWhole(RegularFileMode::kReplace, path, bytes, error);
}

}  // namespace tamsel::sim
