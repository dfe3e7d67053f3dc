/*
 * Turns a machine directory into a running simulated Machine. LoadMachine creates the directory if
 * needed and, when machine.json is absent, writes the default machine together with any missing
 * flash content files. It then reads and parses machine.json, maps each controller's content file
 * as that chip's storage, and hands the description, the storages and a chip factory to Machine.
 * Every failure comes back as one error string that starts with a path. A controller whose
 * fw_version is not given gets one derived from its mapped flash.
 */
#include "sim/machine_loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "imagegen/image_builder.h"
#include "platform/native_path.h"
#include "sim/mapped_content_file.h"
#include "sim/regular_file.h"
#include "sim/spi_nor_chip.h"
#include "sim/stored_firmware_version.h"

namespace tamsel::sim {

namespace fs = std::filesystem;

namespace {

constexpr FwVersion kDefaultMachineFwVersion = {0x24, 0x12, 0x24, 0x00, 0x00, 0x02};
// 1 << 20 bytes is 1 MiB; a larger file is refused before any of it is read.
constexpr uint64_t kMaxMachineFileSize = 1 << 20;

// The size check through file_size reports the file system's own message for a missing or
// unreadable file. `in` carries a failed state after the copy when opening the stream failed after
// that check.
bool ReadText(const fs::path& path, std::string& text, std::string& error) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    error = NarrowPath(path) + ": cannot read: " + ec.message();
    return false;
  }
  if (size > kMaxMachineFileSize) {
    error = NarrowPath(path) + ": too large for a machine description (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in) {
    error = NarrowPath(path) + ": cannot read";
    return false;
  }
  text = buffer.str();
  return true;
}

// The default machine's flash: an older valid image followed by erased bytes.
bool WriteDefaultContent(const fs::path& path, std::size_t chipSize, std::string& error) {
  // The buffer starts fully erased at 0xFF, so every byte past the image reads as erased flash.
  std::vector<uint8_t> content(chipSize, 0xFF);
  // BuildImage failures arrive as exceptions and are turned into one error line naming the content
  // file.
  try {
    ImageOptions options;
    options.firmware.version = kDefaultMachineFwVersion;
    const std::vector<uint8_t> image = BuildImage(options);
    // The min keeps an image longer than the chip from running past the buffer. With a 4096-byte
    // chip, only the image's first 4096 bytes are copied.
    std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), chipSize)),
              content.begin());
  } catch (const std::exception& e) {
    error = NarrowPath(path) + ": cannot build the default image: " + e.what();
    return false;
  }
  return WriteNewRegularFile(NarrowPath(path), content, error);
}

// Content names are plain file names (the description refuses anything else).
fs::path ContentPath(const fs::path& directory, const std::string& content) {
  return directory / FileSystemPath(content);
}

}  // namespace

// Parses its own default JSON, so content names and chip sizes come from the same description a
// later load reads. machine.json is written last, so a content file that cannot be written returns
// before it. The next LoadMachine then still finds no machine file and tries again.
bool WriteDefaultMachine(const std::string& directory, std::string& error) {
  const fs::path dir = FileSystemPath(directory);
  const std::string json = DefaultMachineJson();
  MachineDescription description;
  std::string fault;
  if (!ParseMachineDescription(json, description, fault)) {
    error = NarrowPath(dir / kMachineFileName) + ": default machine: " + fault;
    return false;
  }
  for (const ControllerDescription& controller : description.controllers) {
    const fs::path content = ContentPath(dir, controller.flash.content);
    // Whatever stands there already (a link too, which loading then refuses) is kept.
    std::error_code ec;
    // symlink_status does not follow links, so a link (even a dangling one) counts as present and
    // nothing is written through it. Any status other than not_found leaves the name alone.
    if (fs::symlink_status(content, ec).type() != fs::file_type::not_found) continue;
    if (!WriteDefaultContent(content, FlashChipSizeBytes(controller.flash), error)) return false;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(json.data());
  return ReplaceRegularFile(NarrowPath(dir / kMachineFileName), std::span(bytes, json.size()), error);
}

// machine.json is only written when fs::exists reports it absent. An existing file, even a
// malformed one, is read as it stands and never rewritten.
std::unique_ptr<Machine> LoadMachine(const std::string& directory, std::string& error,
                                     const ChipFactory& makeChip) {
  const fs::path dir = FileSystemPath(directory);
  const fs::path machineFile = dir / kMachineFileName;
  std::error_code ec;
  if (!fs::is_directory(dir, ec) && !fs::create_directories(dir, ec)) {
    error = NarrowPath(machineFile) + ": cannot create the machine directory " + directory +
            (ec ? ": " + ec.message() : "");
    return nullptr;
  }
  if (!fs::exists(machineFile, ec) && !WriteDefaultMachine(directory, error)) return nullptr;

  std::string text;
  if (!ReadText(machineFile, text, error)) return nullptr;
  MachineDescription description;
  std::string fault;
  if (!ParseMachineDescription(text, description, fault)) {
    error = NarrowPath(machineFile) + ": " + fault;
    return nullptr;
  }

  std::vector<std::unique_ptr<FlashStorage>> storages;
  // Each content file is mapped at exactly its chip's size. storages[i] belongs to controllers[i],
  // and a mapping error is prefixed with that index, e.g. "controllers[0].flash.content: ".
  for (std::size_t i = 0; i < description.controllers.size(); ++i) {
    ControllerDescription& controller = description.controllers[i];
    const fs::path content = ContentPath(dir, controller.flash.content);
    const std::string where =
        NarrowPath(machineFile) + ": controllers[" + std::to_string(i) + "].flash.content: ";
    std::string storageError;
    std::unique_ptr<FlashStorage> storage =
        MapContentFile(NarrowPath(content), FlashChipSizeBytes(controller.flash), storageError);
    if (!storage) {
      error = where + storageError;
      return nullptr;
    }
    // A fw_version given in machine.json wins. Only when it is absent are the registers derived
    // from the bytes stored in the mapped flash.
    if (!controller.fwVersion) controller.fwVersion = StoredFirmwareVersionRegisters(storage->Bytes());
    storages.push_back(std::move(storage));
  }
  // An empty factory argument falls back to MakeSpiNorChip.
  const ChipFactory chips = makeChip ? makeChip : ChipFactory(MakeSpiNorChip);
  return std::make_unique<Machine>(std::move(description), std::move(storages), chips);
}

}  // namespace tamsel::sim
