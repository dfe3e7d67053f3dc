#include "files/records_file.h"

#include "files/file_access.h"
#include "files/record_json.h"
#include "platform/failure_report.h"

namespace tamsel {

namespace {

constexpr const char* kRecordsRoutine = "AppendRecordLine";

}  // namespace

std::string RecordsFilePath(const std::string& directory) {
  return JoinPath(directory, kRecordsFileName);
}

bool AppendRecordLine(const std::string& directory, std::string_view line, const std::string& what) {
  const std::string path = RecordsFilePath(directory);
  int error = 0;
  if (AppendToFile(path, line, error, AppendTarget::kCreateWhenAbsent)) {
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
