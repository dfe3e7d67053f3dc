#pragma once
// The storage of a mapped content file: the view's bytes, released by the
// platform's unmapping call when the storage goes (so the file is no longer
// held and its folder can be deleted).

#include <cstdint>
#include <span>
#include <string>

#include "sim/flash_storage.h"

namespace tamsel::sim {

class MappedView final : public FlashStorage {
 public:
  using Unmap = void (*)(uint8_t* bytes, std::size_t size);
  MappedView(uint8_t* bytes, std::size_t size, Unmap unmap) : bytes_(bytes), size_(size), unmap_(unmap) {}
  ~MappedView() override { unmap_(bytes_, size_); }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  std::span<uint8_t> Bytes() override { return {bytes_, size_}; }

 private:
  uint8_t* bytes_;
  std::size_t size_;
  Unmap unmap_;
};

// The error of a content file larger than its chip: it is refused, not cut.
inline std::string ContentFileTooLarge(const std::string& path, std::size_t existing, std::size_t size) {
  return "content file " + path + " holds " + std::to_string(existing) + " bytes, more than its chip's " +
         std::to_string(size);
}

}  // namespace tamsel::sim
