/*
 * Provides bounds-checked little-endian readers and writers over an image span, a directory-entry
 * reader, an 8-bit sum and the firmware version address. Every multi-byte access goes through
 * BoundedBytes, so a field that lies beyond the span yields nothing or false and nothing is
 * touched.
 */
#include "image/image_layout.h"

#include <algorithm>
#include <numeric>

namespace tamsel {

namespace {

// Compares count with the room left instead of adding offset and count, so large values cannot
// wrap. With a 16-byte image, offset 12 and count 8 fail because 8 exceeds the 4 bytes left.
bool Fits(std::size_t imageSize, uint64_t offset, uint64_t count) {
  return offset <= imageSize && count <= imageSize - offset;
}

}  // namespace

std::optional<std::span<const uint8_t>> BoundedBytes(std::span<const uint8_t> image, uint64_t offset,
                                                     uint64_t count) {
  if (!Fits(image.size(), offset, count)) {
    return std::nullopt;
  }
  return image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::optional<std::span<uint8_t>> BoundedBytes(std::span<uint8_t> image, uint64_t offset, uint64_t count) {
  if (!Fits(image.size(), offset, count)) {
    return std::nullopt;
  }
  return image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::optional<uint8_t> ReadByte(std::span<const uint8_t> image, std::size_t offset) {
  if (offset >= image.size()) {
    return std::nullopt;
  }
  return image[offset];
}

std::optional<uint16_t> ReadLe16(std::span<const uint8_t> image, std::size_t offset) {
  const auto bytes = BoundedBytes(image, offset, 2);
  if (!bytes) {
    return std::nullopt;
  }
  return static_cast<uint16_t>((*bytes)[0] | ((*bytes)[1] << 8));
}

std::optional<uint32_t> ReadLe32(std::span<const uint8_t> image, std::size_t offset) {
  const auto bytes = BoundedBytes(image, offset, 4);
  if (!bytes) {
    return std::nullopt;
  }
  uint32_t value = 0;
  // Walks the bytes from index 3 down to 0, shifting left each time, so the bytes 78 56 34 12 give
  // 0x12345678.
  for (std::size_t index = 4; index-- > 0;) {
    value = (value << 8) | (*bytes)[index];
  }
  return value;
}

bool WriteLe16(std::span<uint8_t> image, std::size_t offset, uint16_t value) {
  const auto bytes = BoundedBytes(image, offset, 2);
  if (!bytes) {
    return false;
  }
  (*bytes)[0] = static_cast<uint8_t>(value);
  (*bytes)[1] = static_cast<uint8_t>(value >> 8);
  return true;
}

bool WriteLe32(std::span<uint8_t> image, std::size_t offset, uint32_t value) {
  const auto bytes = BoundedBytes(image, offset, 4);
  if (!bytes) {
    return false;
  }
  for (std::size_t index = 0; index < 4; ++index) {
    (*bytes)[index] = static_cast<uint8_t>(value >> (8 * index));
  }
  return true;
}

std::optional<DirectoryEntry> ReadDirectoryEntry(std::span<const uint8_t> image, std::size_t entryOffset) {
  const auto areaOffset = ReadLe32(image, entryOffset + kEntryAreaOffsetField);
  const auto areaLength = ReadLe32(image, entryOffset + kEntryAreaLengthField);
  const auto areaCrc = ReadLe32(image, entryOffset + kEntryAreaCrcField);
  // If any one of the three fields lies past the image end, no entry is returned at all, not even
  // a partial one.
  if (!areaOffset || !areaLength || !areaCrc) {
    return std::nullopt;
  }
  return DirectoryEntry{*areaOffset, *areaLength, *areaCrc};
}

uint8_t ByteSum(std::span<const uint8_t> bytes) {
  // The sum builds up in an unsigned int and the cast keeps only its low 8 bits, so 0xFF plus 0x02
  // gives 0x01.
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

std::optional<uint32_t> FirmwareVersionAddress(std::span<const uint8_t> image) {
  // A field that cannot be read counts as 0. Only the first offset decides absence, while a second
  // offset of 0 simply loses to the first in max. For example, first 0x4000 and second 0x8000 give
  // 0x8010, and the 32-bit addition wraps past 0xFFFFFFFF.
  const uint32_t first = ReadLe32(image, kFirmwareAreaEntryOffset).value_or(0);
  const uint32_t second = ReadLe32(image, kSecondFirmwareAreaEntryOffset).value_or(0);
  if (first == 0 || first == 0xFFFFFFFFu) {
    return std::nullopt;
  }
  return std::max(first, second) + kFirmwareVersionOffset;
}

}  // namespace tamsel
