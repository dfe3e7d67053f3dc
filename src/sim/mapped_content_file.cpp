/*
 * Prepares a chip's storage from its content file. It opens or creates the file as a regular file
 * and refuses one longer than the chip. It pads a shorter file with erased bytes up to the chip's
 * size, then maps exactly that many bytes through MapFileShared, so the mapping covers the whole
 * chip.
 */
#include "sim/mapped_content_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/system_error.h"
#include "sim/mapped_view.h"
#include "sim/regular_file.h"

namespace tamsel::sim {

namespace {

// Writes 0xFF over [from, to) in chunks of at most 64 KiB. For example, 100 KiB to 200 KiB takes a
// 64 KiB write, then a 36 KiB one. It stops at the first failed write.
bool FillErased(RegularFile& file, std::size_t from, std::size_t to, int& error) {
  const std::vector<char> erased(std::size_t{64} * 1024, static_cast<char>(0xFF));
  while (from < to) {
    const std::size_t chunk = std::min(erased.size(), to - from);
    if (!file.WriteAllAt(from, std::string_view(erased.data(), chunk), error)) return false;
    from += chunk;
  }
  return true;
}

}  // namespace

std::unique_ptr<FlashStorage> MapContentFile(const std::string& path, std::size_t size, std::string& error) {
  std::string openError;
  RegularFile file = OpenRegularFile(path, RegularFileMode::kReadWriteOrCreate, openError);
  if (!file.isOpen()) {
    error = "content file " + openError;
    return nullptr;
  }
  int code = 0;
  std::uint64_t existing = 0;
  if (!file.Size(existing, code)) {
    error = "cannot read content file " + path + ": " + SystemErrorText(code);
    return nullptr;
  }
  // A longer file is refused rather than truncated, so none of its content is lost.
  if (existing > size) {
    error = "content file " + path + " holds " + std::to_string(existing) + " bytes, more than its chip's " +
            std::to_string(size);
    return nullptr;
  }
  // Only the tail past the existing bytes is filled, so earlier content stays; a newly created
  // empty file is filled whole.
  if (existing < size && !FillErased(file, static_cast<std::size_t>(existing), size, code)) {
    error = "cannot extend content file " + path + ": " + SystemErrorText(code);
    return nullptr;
  }
  return MapFileShared(file, path, size, error);
}

}  // namespace tamsel::sim
