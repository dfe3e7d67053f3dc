#include "files/firmware_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#include "files/file_access.h"
#include "image/crc32.h"
#include "image/image_verify.h"
#include "image/version_text.h"
#include "platform/ascii_text.h"
#include "platform/native_path.h"
#include "platform/operator_line.h"
#include "platform/regular_file.h"
#include "platform/trace.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoutine = "CTamselDlg::CheckFWBIN";
constexpr const char* kStandInReason = "built-in stand-in image, not firmware for a real controller";
constexpr const char* kStandInRemedy =
    "Build the program with TAMSEL_BLOB_DIR naming a directory that holds the real 1300BC00.ROM";

// The file name between two texts. Appended in order rather than joined with
// a literal in front, which GCC 12 at -O3 misreads as an overlapping copy.
std::string AroundFileName(const char* before, const FirmwareFile& file, const char* after) {
  std::string text(before);
  text.append(FixedTextString(file.szSpiromFileName)).append(after);
  return text;
}

std::string CannotOpenMessage(const FirmwareFile& file) {
  return AroundFileName("Can't open file: ", file, "!!!");
}

std::string NotValidMessage(const FirmwareFile& file) {
  return AroundFileName("[", file,
                        "] is not a valid QOR584 SPI ROM file!!!\nPlease select another QOR584 ROM file");
}

bool EndsWithRomIgnoringCase(const std::string& name) {
  return EndsWithIgnoringCase(name, ".rom");
}

// A buffer of the size, or false when it cannot be had (or the size does not
// fit the image's 32-bit length).
bool AllocateImage(std::uintmax_t size, std::vector<uint8_t>& buffer) {
  if (size > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  try {
    buffer.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Refuses the carried stand-in on real hardware: it is a valid image, but
// firmware for no real controller, and would leave every board it is written
// to without working firmware.
uint32_t RefuseStandIn(const std::string& path, FirmwareFile& file) {
  TRACE_ERR(kRoutine, "%s is the %s. %s.", path.c_str(), kStandInReason, kStandInRemedy);
  file.message =
      NotValidMessage(file) + "\n" + path + " is the " + kStandInReason + ".\n" + kStandInRemedy + ".";
  file.standInRefused = true;
  return kCheckFwNotValid;
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::string Identity(const std::string& path, std::span<const uint8_t> image) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32(image)));
  return path + ", version " + ImageFwVersion(image) + ", CRC-32 " + crc;
}

// Loads the whole file into the state; returns the check's status.
uint32_t LoadImage(const std::string& path, const FirmwareCheckSetting& setting, FirmwareFile& file) {
  const IniSettings& ini = setting.ini;
  // The operator may name the image through a link; a FIFO or a device is
  // refused without waiting on it.
  int error = 0;
  RegularFile stream = RegularFile::Open(path, RegularFileMode::kReadFollowingLink, error);
  std::uint64_t size = 0;
  if (!stream.isOpen() || !stream.Size(size, error)) {
    file.message = CannotOpenMessage(file);
    return kCheckFwCannotOpen;
  }
  std::vector<uint8_t> buffer;
  if (!AllocateImage(size, buffer)) {
    file.message = "Allocate memory for SPI ROM file fail!!!";
    return kCheckFwNoMemory;
  }
  file.dwSpiromFileSize = static_cast<uint32_t>(size);
  std::size_t got = 0;
  if (!stream.Read(buffer.data(), buffer.size(), got, error) || got != buffer.size()) {
    // The file shrank or could not be read after it was opened.
    TRACE_MSG(kRoutine, "read %zu of %zu bytes of %s", got, buffer.size(), path.c_str());
    file.dwSpiromFileSize = 0;
    file.message = CannotOpenMessage(file);
    return kCheckFwCannotOpen;
  }
  if (!setting.refusedStandIn.empty() && SameBytes(buffer, setting.refusedStandIn)) {
    return RefuseStandIn(path, file);
  }
  static const uint8_t kNoBytes = 0;
  const uint8_t* image = buffer.empty() ? &kNoBytes : buffer.data();
  if (ini.update_qor_584_spi_flash_rom == 1 && !QOR7740VerifySpiRomFile(image, file.dwSpiromFileSize)) {
    file.message = NotValidMessage(file);
    return kCheckFwNotValid;
  }
  file.identity = Identity(path, buffer);
  file.pSpiromBuffer = std::move(buffer);
  file.message = "Check the firmware file pass.";
  return kCheckFwPassed;
}

// Tells the operator which "*.rom" file automatic mode takes when the
// directory holds more than one: another file may sort before the carried image.
void TellRomChoice(const std::vector<std::string>& found) {
  if (found.size() < 2) {
    return;
  }
  std::string text = "Firmware file: using " + found.front() + "; passed over:";
  for (std::size_t i = 1; i < found.size(); ++i) {
    text += (i == 1 ? " " : ", ") + found[i];
  }
  WriteOperatorLine(text + " (the first *.rom file by name is used)", false);
}

// Traces the message, shows it when asked, and returns the status.
uint32_t FinishCheck(uint8_t showResult, const FirmwareFile& file, OperatorNotifier* notifier) {
  TRACE_MSG(kRoutine, "%s", file.message.c_str());
  if (showResult == 1 && notifier != nullptr) {
    notifier->ShowMessage(OperatorMessage{file.message});
  }
  return file.iCheckFwStatus;
}

}  // namespace

const char* FirmwareFile::pSpiromFileName() const {
  if (!named) {
    return "";
  }
  return namesFoundRom ? szFoundRomPath.c_str() : szSpiromFileName.data();
}

void FirmwareFile::ReleaseImage() {
  pSpiromBuffer.reset();
  dwSpiromFileSize = 0;
}

std::vector<std::string> FindRomFiles(const std::string& directory) {
  std::error_code code;
  std::vector<std::string> found;
  for (fs::directory_iterator it(FileSystemPath(directory.empty() ? "." : directory), code), end;
       !code && it != end; it.increment(code)) {
    // A name the narrow calls cannot spell (Windows: a character the ANSI
    // code page lacks) names no file they could open: it is passed over.
    const std::string name = NarrowPath(it->path().filename());
    std::error_code typeCode;
    if (!name.empty() && EndsWithRomIgnoringCase(name) && it->is_regular_file(typeCode)) {
      found.push_back(name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

uint32_t CheckFWBIN(uint8_t showResult, const FirmwareCheckSetting& setting, FirmwareFile& file,
                    OperatorNotifier* notifier) {
  // Every check starts afresh: no image of an earlier check survives it.
  file.ReleaseImage();
  file.standInRefused = false;
  file.identity.clear();
  file.named = true;
  file.namesFoundRom = false;
  file.szSpiromFileName = setting.ini.load_fw;
  file.szSpiromFileName.back() = '\0';
  file.message = FixedTextString(file.szSpiromFileName);
  TRACE_MSG(kRoutine, "%s", file.message.c_str());

  if (setting.m_bAutoMode) {
    const std::vector<std::string> found = FindRomFiles(setting.workingDirectory);
    if (found.empty()) {
      TRACE_MSG(kRoutine, "Cannot find any *.rom");
      // The first check after start-up keeps 16; a later one must not leave
      // the pass of an earlier check standing.
      if (file.iCheckFwStatus != kCheckFwNotChecked) {
        file.message = CannotOpenMessage(file);
        file.iCheckFwStatus = kCheckFwCannotOpen;
      }
      return FinishCheck(showResult, file, notifier);
    }
    TellRomChoice(found);
    file.szFoundRomPath = JoinPath(setting.workingDirectory, found.front());
    file.namesFoundRom = true;
    TRACE_MSG(kRoutine, "Found *.rom: %s", file.szFoundRomPath.c_str());
  }
  TRACE_MSG(kRoutine, " KOBKOB pSpiromFileName [%s]!!!", file.pSpiromFileName());
  file.iCheckFwStatus = LoadImage(file.pSpiromFileName(), setting, file);
  if (file.iCheckFwStatus != kCheckFwPassed) {
    file.ReleaseImage();
  }
  return FinishCheck(showResult, file, notifier);
}

}  // namespace tamsel
