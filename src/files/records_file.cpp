#include "files/records_file.h"

#include "files/file_access.h"
#include "files/record_json.h"
#include "platform/failure_report.h"
#include "platform/regular_file.h"

namespace tamsel {

namespace {

constexpr const char* kRecordsRoutine = "AppendRecordLine";

// True when the file ends inside a line: a write that power loss or a crash
// cut short. The next record then starts on a line of its own instead of
// being glued to the broken one and lost with it.
bool EndsInsideALine(const std::string& path) {
  int error = 0;
  RegularFile file = RegularFile::Open(path, RegularFileMode::kRead, error);
  std::uint64_t size = 0;
  uint8_t last = '\n';
  std::size_t got = 0;
  return file.isOpen() && file.Size(size, error) && size > 0 && file.ReadAt(size - 1, &last, 1, got, error) &&
         got == 1 && last != '\n';
}

}  // namespace

std::string RecordsFilePath(const std::string& directory) {
  return JoinPath(directory, kRecordsFileName);
}

bool AppendRecordLine(const std::string& directory, std::string_view line, const std::string& what) {
  const std::string path = RecordsFilePath(directory);
  int error = 0;
  const std::string text = EndsInsideALine(path) ? "\n" + std::string(line) : std::string(line);
  if (AppendToFile(path, text, error, AppendTarget::kCreateWhenAbsent)) {
    return true;
  }
  ReportFailure(kRecordsRoutine, __LINE__,
                "The records file " + path + " cannot be written (error " + std::to_string(error) +
                    "): " + what + " is not in it");
  return false;
}

bool AppendBoardRecord(const std::string& directory, const BoardRecord& record) {
  return AppendRecordLine(directory, EncodeRecord(record),
                          "the board record of slot " + std::to_string(record.slot));
}

bool AppendRunRecord(const std::string& directory, const RunRecord& record) {
  return AppendRecordLine(directory, EncodeRecord(record), "the run record");
}

}  // namespace tamsel
