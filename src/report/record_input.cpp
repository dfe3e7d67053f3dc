#include "report/record_input.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/regular_file.h"
#include "platform/system_error.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

bool IsRecordsFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jsonl";
}

std::vector<std::string> RecordFilesIn(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code code;
  for (fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, code),
       end;
       !code && it != end; it.increment(code)) {
    std::error_code typeCode;
    if (it->is_regular_file(typeCode) && IsRecordsFileName(it->path())) {
      files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

std::vector<std::string> RecordFilesOf(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    std::error_code code;
    if (fs::is_directory(fs::path(argument), code)) {
      const std::vector<std::string> found = RecordFilesIn(argument);
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(argument);
    }
  }
  return files;
}

void ReadRecordFiles(const std::vector<std::string>& files, YieldSummary& summary,
                     const std::function<void(const ReadProgress&)>& progress, uint64_t linesPerStep) {
  std::vector<uint8_t> block(kBlockSize);
  for (const std::string& path : files) {
    summary.BeginInput(path);
    int error = 0;
    RegularFile file = RegularFile::Open(path, RegularFileMode::kReadFollowingLink, error);
    uint64_t total = 0;
    if (!file.isOpen() || !file.Size(total, error)) {
      summary.InputUnreadable(SystemErrorText(static_cast<uint32_t>(error)) + " (error " +
                              std::to_string(error) + ")");
      progress(ReadProgress{path, 0, 0, 0, true});
      continue;
    }
    progress(ReadProgress{path, 0, total, 0, false});
    std::string pending;
    uint64_t read = 0;
    uint64_t lines = 0;
    std::size_t got = 0;
    while (file.Read(block.data(), block.size(), got, error) && got > 0) {
      read += got;
      pending.append(reinterpret_cast<const char*>(block.data()), got);
      std::size_t start = 0;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(pending.data() + start, end - start);
        ++lines;
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
          summary.Add(DecodeRecord(line), lines);
        }
        if (lines % linesPerStep == 0) {
          progress(ReadProgress{path, read, total, lines, false});
        }
      }
      pending.erase(0, start);
    }
    if (error != 0) {
      summary.InputUnreadable(SystemErrorText(static_cast<uint32_t>(error)) + " (error " +
                              std::to_string(error) + ") after " + std::to_string(read) + " bytes");
    }
    if (pending.find_first_not_of(" \t\r") != std::string::npos) {
      summary.Add(DecodeRecord(pending), ++lines);  // a last line without its line feed: cut short
    }
    progress(ReadProgress{path, read, total, lines, true});
  }
}

}  // namespace tamsel
