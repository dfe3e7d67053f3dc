/*
 * Writes the program's carried blocks out as files in a directory and deletes them again. Blocks
 * are looked up by id in a table passed in. The kFilesBeforeImage blocks are written first, then
 * the name block gives the image's file name, the image is written under it, and the
 * device-console block comes last. Extraction stops at the first failure and traces it under the
 * routine's name; when a failure string is given, it fills it with a sentence for the operator.
 * Removal deletes the fixed names first and needs the name block again to find the image's name.
 */
#include "files/embedded_files.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_access.h"
#include "platform/hidden_mark.h"
#include "platform/system_error.h"
#include "platform/trace.h"

namespace tamsel {

namespace {

// Longest system error text kept in traces and failure texts; longer texts are cut to this many
// characters.
constexpr std::size_t kMaxReasonLength = 511;

// Files written in this order before the image; the device-console tool comes last.
constexpr struct {
  uint16_t id;
  const char* name;
} kFilesBeforeImage[] = {
    {kBlockDriver32, kDriver32FileName},
    {kBlockDriver64, kDriver64FileName},
    {kBlockSettings, kSettingsFileName},
};

// Deleted at exit before the name block is looked up.
constexpr const char* kFilesRemovedFirst[] = {kSettingsFileName, kDriver32FileName, kDriver64FileName};

// The block's bytes up to the first NUL, or all of them when none is NUL; the view points into the
// block and copies nothing.
std::string_view BlockText(std::span<const uint8_t> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

std::string ErrorReason(int error) {
  return SystemErrorText(error).substr(0, kMaxReasonLength);
}

// Says what went wrong when the caller asked to know.
void SetFailure(std::string* failure, std::string text) {
  if (failure != nullptr) {
    *failure = std::move(text);
  }
}

// Failure text for an id absent from the table; for example 137 gives "the program carries no file
// 137".
std::string MissingBlockText(uint16_t id) {
  return "the program carries no file " + std::to_string(id);
}

// Writes the bytes as the file; a failure is traced under the routine's name.
// The create is a plain one: like Windows' own, the replace refuses a file
// that still carries the hidden mark (left by a start that ended early), so
// such a file stays as it is until a normal exit deletes it.
bool WriteBlockFile(const char* routine, std::span<const uint8_t> bytes, const std::string& path,
                    std::string* failure) {
  int error = 0;
  // The bytes go to the file as they are, NULs included; only BlockText stops at a NUL.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!WriteWholeFile(path, text, error)) {
    const std::string reason = ErrorReason(error);
    TRACE_ERR(routine, "Failed to write file: %s. Reason: %s", path.c_str(), reason.c_str());
    SetFailure(failure, "cannot write the carried file " + path + ": " + reason);
    return false;
  }
  return true;
}

// ExtractAndWriteResource, saying what failed when asked.
int ExtractBlock(EmbeddedTable table, uint16_t id, const std::string& directory, const std::string& name,
                 std::string* failure) {
  constexpr const char* kRoutine = "ExtractAndWriteResource";
  const EmbeddedBlock* block = FindEmbeddedBlock(table, id);
  if (block == nullptr) {
    TRACE_ERR(kRoutine, "FindResource(%u) failed. Error: %lu", static_cast<unsigned>(id),
              static_cast<unsigned long>(kSystemErrorNotFound));
    SetFailure(failure, MissingBlockText(id) + " (" + name + ")");
    return 0;
  }
  // A block with a null pointer or zero length is refused before any file is created, so no empty
  // file appears at the path.
  if (block->bytes.data() == nullptr || block->bytes.empty()) {
    TRACE_ERR(kRoutine, "Invalid resource data or size. ID: %u", static_cast<unsigned>(id));
    SetFailure(failure, "the program's file " + std::to_string(id) + " (" + name + ") is empty");
    return 0;
  }
  const std::string path = JoinPath(directory, name);
  if (!WriteBlockFile(kRoutine, block->bytes, path, failure)) {
    return 0;
  }
  // The mark's result is not checked, so a written file counts as extracted even when it cannot be
  // marked.
  MarkHidden(path);
  return 1;
}

}  // namespace

// Linear search; with duplicate ids the first in table order wins.
const EmbeddedBlock* FindEmbeddedBlock(EmbeddedTable table, uint16_t id) {
  const auto match =
      std::find_if(table.begin(), table.end(), [id](const EmbeddedBlock& b) { return b.id == id; });
  return match == table.end() ? nullptr : &*match;
}

std::string FirmwareNameFromBlock(std::span<const uint8_t> text) {
  const std::string_view whole = BlockText(text);
  // The search is case-sensitive, so "lower.rom" falls to the line-end rule; rom + 3 keeps "ROM"
  // itself, so "1300BC00.ROM\r\n" gives its first 12 characters.
  const std::size_t rom = whole.find("ROM");
  if (rom != std::string_view::npos) {
    return std::string(whole.substr(0, rom + 3));
  }
  // Without "ROM" the text is kept up to the first CR or LF; with neither, the find gives npos and
  // the whole text is kept, so an empty block gives an empty name.
  return std::string(whole.substr(0, whole.find_first_of("\r\n")));
}

bool bFileExists(const std::string& path) {
  return PathExists(path);
}

int ExtractAndWriteResource(EmbeddedTable table, uint16_t id, const std::string& directory,
                            const std::string& name) {
  // No failure string is passed, so only the trace tells why 0 came back.
  return ExtractBlock(table, id, directory, name, nullptr);
}

bool vExtractResourceFiles(EmbeddedTable table, const std::string& directory, std::string& m_strFWBinFile,
                           std::string* failure) {
  constexpr const char* kRoutine = "CTamselDlg::vExtractResourceFiles";
  // A failure here leaves the files written before it in place.
  for (const auto& file : kFilesBeforeImage) {
    if (ExtractBlock(table, file.id, directory, file.name, failure) == 0) {
      return false;
    }
  }
  const EmbeddedBlock* nameBlock = FindEmbeddedBlock(table, kBlockFirmwareName);
  if (nameBlock == nullptr) {
    TRACE_ERR(kRoutine, "FindResource fail: %d", static_cast<int>(kSystemErrorNotFound));
    SetFailure(failure, MissingBlockText(kBlockFirmwareName) + " (the firmware image's name)");
    return false;
  }
  // The name is set before the image is looked up, so the caller's string changes even when a
  // later step fails.
  m_strFWBinFile = FirmwareNameFromBlock(nameBlock->bytes);
  TRACE_MSG(kRoutine, "m_strFWBinFile: %s, lpFwName: %s, dwLen: %d", m_strFWBinFile.c_str(),
            std::string(BlockText(nameBlock->bytes)).c_str(), static_cast<int>(nameBlock->bytes.size()));
  const EmbeddedBlock* image = FindEmbeddedBlock(table, kBlockFirmwareImage);
  if (image == nullptr) {
    TRACE_ERR(kRoutine, "FindResource fail: %d", static_cast<int>(kSystemErrorNotFound));
    SetFailure(failure, MissingBlockText(kBlockFirmwareImage) + " (the firmware image)");
    return false;
  }
  const std::string imagePath = JoinPath(directory, m_strFWBinFile);
  // An empty name would make imagePath the directory itself, so it is refused before any write.
  if (m_strFWBinFile.empty()) {
    SetFailure(failure, "the carried firmware image has no name");
    return false;
  }
  if (!WriteBlockFile(kRoutine, image->bytes, imagePath, failure)) {
    return false;
  }
  TRACE_MSG(kRoutine, "restore FW.rom to %s", m_strFWBinFile.c_str());
  // Unlike the other blocks, a failed mark on the image is traced but does not fail extraction.
  if (!MarkHidden(imagePath)) {
    TRACE_MSG(kRoutine, "GetFileAttributes fail.");
  }
  // The device-console tool's result decides the whole call.
  return ExtractBlock(table, kBlockDeviceConsole, directory, kDeviceConsoleFileName, failure) == 1;
}

bool vRemoveExtractedFiles(EmbeddedTable table, const std::string& directory) {
  constexpr const char* kRoutine = "CTamselDlg::vRemoveExtractedFiles";
  // These three go before the name block is needed, so they are deleted even when it is missing;
  // delete results are not checked.
  for (const char* name : kFilesRemovedFirst) {
    const std::string path = JoinPath(directory, name);
    if (bFileExists(path)) {
      DeleteFileIfPresent(path);
    }
  }
  const EmbeddedBlock* nameBlock = FindEmbeddedBlock(table, kBlockFirmwareName);
  if (nameBlock == nullptr) {
    TRACE_ERR(kRoutine, "FindResource fail: %d", static_cast<int>(kSystemErrorNotFound));
    return false;
  }
  const std::string strLine = FirmwareNameFromBlock(nameBlock->bytes);
  TRACE_MSG(kRoutine, " !!! strLine: %s, lpFwName: %s, dwLen: %d", strLine.c_str(),
            std::string(BlockText(nameBlock->bytes)).c_str(), static_cast<int>(nameBlock->bytes.size()));
  // An empty name is skipped, so the directory itself is never handed to the delete.
  for (const std::string& name : {strLine, std::string(kDeviceConsoleFileName)}) {
    const std::string path = JoinPath(directory, name);
    if (!name.empty() && bFileExists(path)) {
      DeleteFileIfPresent(path);
    }
  }
  // True even when a delete failed; only a missing name block gives false.
  return true;
}

}  // namespace tamsel
