#pragma once
// The storage of a mapped content file: the view's bytes, released by the
// platform's unmapping call when the storage goes (so the file is no longer
// held and its folder can be deleted).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/regular_file.h"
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

// Maps the first `size` bytes of the open file shared, so writes reach the
// file however the process ends; the mapping outlives the file's handle.
// nullptr with `error` set on failure.
std::unique_ptr<FlashStorage> MapFileShared(const RegularFile& file, const std::string& path,
                                            std::size_t size, std::string& error);

}  // namespace tamsel::sim
