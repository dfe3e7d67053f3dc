/*
 * Builds a complete synthetic flash image from ImageOptions. BuildImage first runs CheckPlacement,
 * so every later subspan and copy stays inside the vector. It then fills the image with
 * pseudo-random filler and overwrites that filler with structured data: directory entries, QORX
 * headers, firmware version bytes and an optional PCI option ROM. Each area's filler comes from a
 * FillStream keyed by the seed and an AreaTag, so the same options always give the same bytes.
 * SealImage runs last, after every other byte is in place.
 */
#include "imagegen/image_builder.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "image/image_layout.h"
#include "image/option_rom.h"
#include "imagegen/image_seal.h"

namespace tamsel {

namespace {

// Each area draws its bytes from its own stream, so equal offsets in different
// areas (and equal areas built with different seeds) hold different bytes.
enum class AreaTag : uint64_t {
  // The tag values are mixed into each stream's start state, so reordering or renumbering these
  // changes every generated image.
  kPadding = 0,
  kRegisterTable,
  kHeaderArea,
  kCustomerConfigTable,
  kFirmwareRecordTable,
  kFixedArea,
  kFirmwareArea,
  kSecondFirmwareArea,
  kOptionRom,
};

// splitmix64: small, fast and the same on every platform.
class FillStream {
 public:
  // The seed goes in the high 32 bits and the tag in the low bits, so distinct (seed, tag) pairs
  // never share a start state; seed 1 with kFixedArea (5) starts at 0x0000000100000005.
  FillStream(uint32_t seed, AreaTag tag) : state_((uint64_t{seed} << 32) ^ static_cast<uint64_t>(tag)) {}

  // Each call advances the state by a fixed step, mixes it and keeps only the low byte of the
  // 64-bit result.
  uint8_t Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t value = state_;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint8_t>(value ^ (value >> 31));
  }

 private:
  uint64_t state_;
};

struct Region {
  uint32_t offset;
  uint32_t length;
  const char* name;
};

// An out-of-range subspan is undefined behaviour, so option-driven regions are only cut here after
// CheckPlacement has accepted them.
std::span<uint8_t> RegionBytes(std::vector<uint8_t>& image, const Region& region) {
  return std::span<uint8_t>(image).subspan(region.offset, region.length);
}

// A new stream starts for every call, so a region's bytes depend only on seed and tag, not on the
// order of fills; two regions given the same tag would repeat the same bytes.
void Fill(std::span<uint8_t> bytes, uint32_t seed, AreaTag tag) {
  FillStream stream(seed, tag);
  std::generate(bytes.begin(), bytes.end(), [&stream] { return stream.Next(); });
}

// Checking offset <= totalSize before subtracting keeps totalSize - offset from wrapping; with
// total 0x8000 and offset 0x6000, length 0x2000 passes and 0x2001 throws.
void RequireInside(const Region& region, uint32_t totalSize) {
  if (region.offset < kFixedAreaOffset || region.offset > totalSize ||
      region.length > totalSize - region.offset) {
    throw std::invalid_argument(std::string(region.name) + " does not fit between 0x2000 and the image end");
  }
}

// Ends are computed in 64 bits so offset + length cannot wrap, and ranges are half-open:
// [0x2000,0x6000) and [0x6000,0x8000) touch but are not rejected.
void RequireApart(const Region& first, const Region& second) {
  const uint64_t firstEnd = uint64_t{first.offset} + first.length;
  const uint64_t secondEnd = uint64_t{second.offset} + second.length;
  if (first.offset < secondEnd && second.offset < firstEnd) {
    throw std::invalid_argument(std::string(first.name) + " overlaps " + second.name);
  }
}

// The fixed and firmware areas are always present; the second firmware area and option ROM are
// added only when set.
std::vector<Region> PlacedAreas(const ImageOptions& options) {
  std::vector<Region> areas = {{kFixedAreaOffset, options.fixedAreaLength, "fixed area"},
                               {options.firmware.offset, options.firmware.length, "firmware area"}};
  if (options.secondFirmware) {
    areas.push_back({options.secondFirmware->offset, options.secondFirmware->length, "second firmware area"});
  }
  if (options.optionRom) {
    areas.push_back({options.optionRom->address, options.optionRom->size, "option ROM"});
  }
  return areas;
}

void CheckPlacement(const ImageOptions& options) {
  const std::vector<Region> areas = PlacedAreas(options);
  // Each area is bounds-checked, then compared once with every later area, so each pair is tested
  // exactly once.
  for (std::size_t index = 0; index < areas.size(); ++index) {
    RequireInside(areas[index], options.totalSize);
    for (std::size_t other = index + 1; other < areas.size(); ++other) {
      RequireApart(areas[index], areas[other]);
    }
  }
  // WriteFirmwareArea copies the version at kFirmwareVersionOffset inside each area, so the area
  // must reach past those bytes.
  if (options.firmware.length < kFirmwareVersionOffset + kFirmwareVersionSize ||
      (options.secondFirmware &&
       options.secondFirmware->length < kFirmwareVersionOffset + kFirmwareVersionSize)) {
    throw std::invalid_argument("a firmware area is too short for its version bytes");
  }
  // WriteOptionRom cuts and fills the PCI Data Structure inside the ROM's span, so it has to end
  // within rom.size.
  if (options.optionRom &&
      options.optionRom->pciDataOffset + kPciDataStructureSize > options.optionRom->size) {
    throw std::invalid_argument("the PCI Data Structure does not fit the option ROM");
  }
}

// Only the magic and signature fields are written; the rest of the header keeps its filler.
void WriteQorxHeader(std::vector<uint8_t>& image, uint32_t headerOffset) {
  std::copy(kQorxMagic.begin(), kQorxMagic.end(), image.begin() + headerOffset + kQorxMagicField);
  std::copy(kImageSignature.begin(), kImageSignature.end(),
            image.begin() + headerOffset + kQorxSignatureField);
}

void WriteEntry(std::vector<uint8_t>& image, uint32_t entryOffset, uint32_t areaOffset, uint32_t areaLength) {
  WriteLe32(image, entryOffset + kEntryAreaOffsetField, areaOffset);
  WriteLe32(image, entryOffset + kEntryAreaLengthField, areaLength);
}

// Filler is written before the version, so the version bytes overwrite it; the entry still records
// the whole area.
void WriteFirmwareArea(std::vector<uint8_t>& image, const FirmwareAreaOptions& firmware, uint32_t entryOffset,
                       AreaTag tag, uint32_t seed) {
  Fill(RegionBytes(image, {firmware.offset, firmware.length, ""}), seed, tag);
  std::copy(firmware.version.begin(), firmware.version.end(),
            image.begin() + firmware.offset + kFirmwareVersionOffset);
  WriteEntry(image, entryOffset, firmware.offset, firmware.length);
}

// A PCI expansion ROM: 55 AA, its size, the PCI Data Structure with the code
// revision, and a last byte that makes the ROM's bytes sum to 0.
void WriteOptionRom(std::vector<uint8_t>& image, const OptionRomOptions& rom, uint32_t seed) {
  const std::span<uint8_t> bytes = RegionBytes(image, {rom.address, rom.size, ""});
  Fill(bytes, seed, AreaTag::kOptionRom);
  constexpr uint32_t kRomBlock = 512;
  bytes[kOptionRomSignatureField] = 0x55;
  bytes[kOptionRomSignatureField + 1] = 0xAA;
  // Size is counted in 512-byte blocks, so a 0x8000-byte ROM stores 64.
  bytes[kOptionRomSizeField] = static_cast<uint8_t>(rom.size / kRomBlock);
  WriteLe16(bytes, kPciDataPointerField, rom.pciDataOffset);

  const std::span<uint8_t> pciData = bytes.subspan(rom.pciDataOffset, kPciDataStructureSize);
  // The structure is zeroed first, so any field not written below reads as 0 rather than filler.
  std::fill(pciData.begin(), pciData.end(), uint8_t{0});
  const std::array<uint8_t, 4> pcir = {'P', 'C', 'I', 'R'};
  std::copy(pcir.begin(), pcir.end(), pciData.begin());
  WriteLe16(pciData, kPciDataVendorField, rom.vendorId);
  WriteLe16(pciData, kPciDataDeviceField, rom.deviceId);
  WriteLe16(pciData, kPciDataLengthField, static_cast<uint16_t>(kPciDataStructureSize));
  const std::array<uint8_t, 3> sataAhciClass = {0x01, 0x06, 0x01};  // prog-if, subclass, class
  std::copy(sataAhciClass.begin(), sataAhciClass.end(), pciData.begin() + kPciDataClassCodeField);
  WriteLe16(pciData, kPciDataImageLengthField, static_cast<uint16_t>(rom.size / kRomBlock));
  pciData[kPciDataRevisionMinorField] = rom.minor;
  pciData[kPciDataRevisionMajorField] = rom.major;
  pciData[kPciDataIndicatorField] = 0x80;  // last image

  // The last byte is chosen so that the ROM's sum is 0 mod 256. If the other bytes sum to 0x37, it
  // is 0xC9; only the low byte of the result is kept.
  bytes.back() = static_cast<uint8_t>(0x100 - ByteSum(bytes.first(bytes.size() - 1)));
}

// Padding covers the whole image, then each table takes its own stream. The directory is zeroed
// last, so entries that BuildImage never writes stay zero.
void FillTables(std::vector<uint8_t>& image, uint32_t seed) {
  Fill(image, seed, AreaTag::kPadding);
  Fill(RegionBytes(image, {kRegisterTableOffset, kRegisterTableSize, ""}), seed, AreaTag::kRegisterTable);
  Fill(RegionBytes(image, {kHeaderAreaOffset, kHeaderAreaSize, ""}), seed, AreaTag::kHeaderArea);
  Fill(RegionBytes(image, {kCustomerConfigTableOffset, kCustomerConfigTableSize, ""}), seed,
       AreaTag::kCustomerConfigTable);
  Fill(RegionBytes(image, {kFirmwareRecordTableOffset, kFirmwareRecordTableSize, ""}), seed,
       AreaTag::kFirmwareRecordTable);
  const std::span<uint8_t> directory = RegionBytes(image, {kDirectoryOffset, kDirectorySize, ""});
  std::fill(directory.begin(), directory.end(), uint8_t{0});
}

}  // namespace

// The firmware area takes the image's last 0x2000 bytes, 0x6000 up to the 0x8000 end.
ImageOptions SmallImageOptions(const FwVersion& version, uint32_t fillSeed) {
  ImageOptions options;
  options.totalSize = 0x8000;
  options.fixedAreaLength = 0x4000;
  options.firmware = FirmwareAreaOptions{0x6000, 0x2000, version};
  options.fillSeed = fillSeed;
  return options;
}

std::vector<uint8_t> BuildImage(const ImageOptions& options) {
  CheckPlacement(options);
  // The vector is sized to totalSize, which CheckPlacement has already used as the bound for every
  // area.
  std::vector<uint8_t> image(options.totalSize);
  FillTables(image, options.fillSeed);

  Fill(RegionBytes(image, {kFixedAreaOffset, options.fixedAreaLength, ""}), options.fillSeed,
       AreaTag::kFixedArea);
  WriteEntry(image, kFixedAreaEntryOffset, kFixedAreaOffset, options.fixedAreaLength);
  WriteQorxHeader(image, kQorxHeaderOffset);
  WriteEntry(image, kHeaderAreaEntryOffset, kHeaderAreaOffset, kHeaderAreaSize);
  WriteFirmwareArea(image, options.firmware, kFirmwareAreaEntryOffset, AreaTag::kFirmwareArea,
                    options.fillSeed);
  if (options.secondFirmware) {
    WriteQorxHeader(image, kSecondQorxHeaderOffset);
    WriteFirmwareArea(image, *options.secondFirmware, kSecondFirmwareAreaEntryOffset,
                      AreaTag::kSecondFirmwareArea, options.fillSeed);
  }
  if (options.optionRom) {
    WriteOptionRom(image, *options.optionRom, options.fillSeed);
    // The ROM's start address is also recorded at a fixed image offset, apart from the ROM bytes
    // themselves.
    WriteLe32(image, kOptionRomAddressOffset, options.optionRom->address);
  }
  std::copy(kImageSignature.begin(), kImageSignature.end(), image.begin() + kImageSignatureOffset);
  WriteLe32(image, kImageLengthOffset, options.totalSize);
  // Sealing comes after every write, since any later change would alter bytes the seal was
  // computed over.
  SealImage(image);
  return image;
}

}  // namespace tamsel
