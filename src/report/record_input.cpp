/*
 * Turns arguments into record files and streams each file into a YieldSummary. RecordFilesOf
 * expands each directory into its regular ".jsonl" files, sorted by path. ReadRecordFiles reads a
 * file in 4 MiB blocks and keeps an unfinished last line in pending until its line feed arrives.
 * Each block's non-blank lines go to DecodeLines, which splits them among threads and returns the
 * records in line order. YieldSummary::Add therefore gets them in file order, each with its
 * 1-based line number.
 */
#include "report/record_input.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/regular_file.h"
#include "platform/system_error.h"
#include "report/record_line.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

// The extension is lowercased first, so "old.JSONL" matches just as "a.jsonl" does.
bool IsRecordsFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jsonl";
}

std::vector<std::string> RecordFilesIn(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code code;
  // Unreadable subdirectories are skipped. Any other iteration error ends the walk, and the files
  // found so far are kept.
  for (fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, code),
       end;
       !code && it != end; it.increment(code)) {
    std::error_code typeCode;
    if (it->is_regular_file(typeCode) && IsRecordsFileName(it->path())) {
      files.push_back(it->path().string());
    }
  }
  // The sort compares whole paths byte by byte, so the result does not depend on the order in
  // which the walk found the files.
  std::sort(files.begin(), files.end());
  return files;
}

constexpr std::size_t kBlockSize = 4 << 20;

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Decodes the lines on every core at once (parsing is most of the work), each
// worker a stretch of lines in order, so the summary takes them in file order.
std::vector<DecodedRecord> DecodeLines(const std::vector<std::string_view>& lines) {
  // There is at least one worker, even when hardware_concurrency reports 0, and at most one per
  // 256 lines: 1000 lines allow 3 workers and 100 lines allow 1.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                      std::max<std::size_t>(1, lines.size() / 256));
  std::vector<DecodedRecord> decoded(lines.size());
  const auto decodeStretch = [&lines, &decoded, workers](std::size_t worker) {
    // For 1000 lines and 3 workers the stretches are 0–333, 333–666 and 666–1000, so each index is
    // written by exactly one thread.
    const std::size_t begin = lines.size() * worker / workers;
    const std::size_t end = lines.size() * (worker + 1) / workers;
    for (std::size_t i = begin; i < end; ++i) {
      decoded[i] = ReadRecordLine(lines[i]);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t worker = 1; worker < workers; ++worker) {
    threads.emplace_back(decodeStretch, worker);
  }
  decodeStretch(0);
  for (std::thread& thread : threads) {
    thread.join();
  }
  return decoded;
}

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
    // Each block's whole lines are decoded together; the numbers of the
    // lines that hold something go with them.
    const auto takeLines = [&](std::string_view text, bool last) {
      std::vector<std::string_view> taken;
      std::vector<uint64_t> numbers;
      std::size_t start = 0;
      for (std::size_t end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string_view::npos) {
          // Without last, a tail with no line feed is not consumed: start stays on its first byte,
          // and the caller keeps that tail for the next block.
          if (!last) {
            break;
          }
          end = text.size();  // a last line without its line feed: cut short, or a whole record
        }
        // Blank lines are counted too, so the numbers are the file's own 1-based line numbers.
        ++lines;
        if (!IsBlank(text.substr(start, end - start))) {
          taken.push_back(text.substr(start, end - start));
          numbers.push_back(lines);
        }
      }
      const std::vector<DecodedRecord> decoded = DecodeLines(taken);
      for (std::size_t i = 0; i < decoded.size(); ++i) {
        summary.Add(decoded[i], numbers[i]);
      }
      return std::min(start, text.size());
    };
    uint64_t reported = 0;
    while (file.Read(block.data(), block.size(), got, error) && got > 0) {
      read += got;
      pending.append(reinterpret_cast<const char*>(block.data()), got);
      pending.erase(0, takeLines(pending, false));
      // reported holds the last multiple of linesPerStep passed. With 10000 per step, 6100 lines
      // reports nothing; 12300 reports and sets reported to 10000; the next report waits for
      // 20000.
      if (lines >= reported + linesPerStep) {
        reported = lines - lines % linesPerStep;
        progress(ReadProgress{path, read, total, lines, false});
      }
    }
    // A read error ends this file, but lines already added stay, and the pending tail is still
    // decoded below as the last line.
    if (error != 0) {
      summary.InputUnreadable(SystemErrorText(static_cast<uint32_t>(error)) + " (error " +
                              std::to_string(error) + ") after " + std::to_string(read) + " bytes");
    }
    takeLines(pending, true);
    progress(ReadProgress{path, read, total, lines, true});
  }
}

}  // namespace tamsel
