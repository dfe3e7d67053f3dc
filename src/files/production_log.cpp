/*
 * Writes the per-day production log: one tab-separated record per device slot is appended to a
 * file named for the local date in the start directory, and the whole file is then optionally
 * copied to savelog_path. bSaveLog drives the run. It formats every record first with
 * FormatLogRecord and LogOutcomeFor. AppendRecords then creates a missing file with its header
 * through bSaveLogCreateHead and appends the records. Only after a successful append does
 * RefreshCopy replace the copy, and not at all when CopyTargetIsARecord finds that the copy would
 * land on the day's log, history.log or result.log.
 */
#include "files/production_log.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "files/file_access.h"
#include "files/history_log.h"
#include "files/result_files.h"
#include "image/version_text.h"
#include "platform/failure_report.h"
#include "platform/system_error.h"
#include "platform/trace.h"

namespace tamsel {

namespace {

constexpr const char* kSaveLogRoutine = "CTamselDlg::bSaveLog";

constexpr std::string_view kPass = "Pass";
constexpr std::string_view kFail = "Fail";
constexpr std::string_view kNone = "None";

// Maps one status value to its column word.
struct StatusWord {
  uint32_t status;
  std::string_view word;
};

// Words of the outcome columns in an update run; any status not listed is a
// failure. A device the run did nothing to is neither passed nor failed.
constexpr StatusWord kUpdateWords[] = {
    {kStatusUpdatePassed, kPass}, {kStatusUntouched, kNone}, {kStatusNoDeviceToOperate, kNone}};
// In the erase column both the erase-passed and the update-passed status count as Pass.
constexpr StatusWord kEraseWords[] = {{kStatusErasePassed, kPass},
                                      {kStatusUpdatePassed, kPass},
                                      {kStatusUntouched, kNone},
                                      {kStatusNoDeviceToOperate, kNone}};

// Linear search where the first match wins; an unlisted status gives "Fail".
std::string_view WordFor(std::span<const StatusWord> words, uint32_t status) {
  const auto match =
      std::find_if(words.begin(), words.end(), [status](const StatusWord& w) { return w.status == status; });
  return match == words.end() ? kFail : match->word;
}

// The first four characters of the option ROM text; blanks stand in for
// missing ones so that no NUL reaches the file.
std::string OptionRomColumn(const SlotText& text) {
  // Starts as four blanks, so "Invalid" gives "Inva", "1." gives "1.  " and "" gives four blanks.
  std::string column(4, ' ');
  for (std::size_t i = 0; i < column.size() && text[i] != '\0'; ++i) {
    column[i] = text[i];
  }
  return column;
}

void TraceCheckFailure(const char* what, const std::string& path, int error) {
  // The same error number fills both the err and the dwErrorCode fields.
  TRACE_MSG("CTamselDlg::vCheckFilePathExists",
            "vCheckFilePathExists: %s , strFilePath : %s , err : %d , dwErrorCode %d", what, path.c_str(),
            error, error);
}

}  // namespace

LogOutcome LogOutcomeFor(const IniSettings& ini, uint32_t status) {
  // When the update switch is anything but 1, both columns are None whatever the status, which
  // covers erase-only and register-table-only runs.
  if (ini.update_qor_584_spi_flash_rom != 1) {
    return {kNone, kNone};
  }
  const std::string_view update = WordFor(kUpdateWords, status);
  const std::string_view erase =
      ini.erase_all_content_of_spi_flash_rom_only == 1 ? WordFor(kEraseWords, status) : kNone;
  // The order is erase first, then update.
  return {erase, update};
}

std::string DailyLogName(const LocalDateTime& when) {
  char name[64];
  // The .4d and .2d precisions zero-pad, so the year 2027, month 1, day 2 gives "20270102.log".
  std::snprintf(name, sizeof name, "%.4d%.2d%.2d.log", when.year, when.month, when.day);
  return name;
}

std::string FormatLogRecord(const LocalDateTime& when, std::size_t index, const DeviceSlot& slot,
                            std::string_view fileName, const LogOutcome& outcome) {
  char head[96];
  // Date, time, slot index from 0, and the firmware version built from the first 6 version
  // register bytes.
  std::snprintf(head, sizeof head, "%.4d%.2d%.2d\t%.2d:%.2d:%.2d\t%d\t%s\t", when.year, when.month, when.day,
                when.hour, when.minute, when.second, static_cast<int>(index),
                FormatLogFwVersion(FwVersionBytes(slot.fwVersionRegs.data(), 6)).c_str());
  char location[64];
  // Vendor and device ids are printed as four lowercase hex digits.
  std::snprintf(location, sizeof location, "%d\t%d\t%d\t%04x\t%04x\t", slot.bus, slot.device, slot.function,
                slot.controller.vendorId, slot.controller.deviceId);
  std::string line = head;
  line += location;
  line += fileName;
  // Three outcome columns: the erase word, then the update word twice.
  for (std::string_view word : {outcome.eraseRom, outcome.fwUpdate, outcome.fwUpdate}) {
    line += '\t';
    line += word;
  }
  line += '\t';
  line += OptionRomColumn(slot.opromVersionText);
  // Each record ends with CR LF, as the header does.
  line += "\r\n";
  return line;
}

// True only when the path exists and can be both read and written; the operator sees a message
// only when showMessage is exactly 1 and a notifier is given.
bool vCheckFilePathExists(const std::string& path, uint8_t showMessage, OperatorNotifier* notifier) {
  const char* failure = nullptr;
  int error = 0;
  if (!PathExists(path)) {
    failure = "Not Exist";
    error = static_cast<int>(kSystemErrorNotFound);
  } else if (!IsReadWriteFile(path)) {
    failure = "Not Read/Write";
    error = static_cast<int>(kSystemErrorAccessDenied);
  } else {
    return true;
  }
  TraceCheckFailure(failure, path, error);
  if (showMessage == 1 && notifier != nullptr) {
    notifier->ShowMessage(OperatorMessage{path + " File/Path is not exist"});
  }
  return false;
}

bool bSaveLogCreateHead(const std::string& strLogFilePath) {
  constexpr const char* kRoutine = "CTamselDlg::bSaveLogCreateHead";
  int error = 0;
  bool opened = false;
  // The opened flag tells a failure after the file was created apart from a failure to create it
  // at all.
  if (WriteNewFile(strLogFilePath, kProductionLogHeader, error, &opened)) {
    return true;
  }
  if (opened) {
    TRACE_MSG(kRoutine, "Exception writing log header: %s", strLogFilePath.c_str());
  } else if (error != static_cast<int>(kSystemErrorExists)) {
    // The file exists: another instance made the day's file (with its header) first.
    TRACE_MSG(kRoutine, "Create log header failed: %s (err=%d)", strLogFilePath.c_str(), error);
  }
  return false;
}

namespace {

// The copy must never overwrite a record of the day: the daily log itself,
// history.log or result.log.
bool CopyTargetIsARecord(const ProductionLogSetting& setting, const std::string& strLogFilePath,
                         const std::string& strSaveLogPath) {
  // The day's file, plus history.log and result.log in the start directory.
  const std::string records[] = {strLogFilePath, JoinPath(setting.m_szStartDir, kHistoryFileName),
                                 JoinPath(setting.m_szStartDir, kResultFileName)};
  for (const std::string& record : records) {
    // Compares the files the two paths name, so spellings such as "sub/../result.log" or a doubled
    // slash are still caught.
    if (NamesSameFile(strSaveLogPath, record)) {
      TRACE_MSG(kSaveLogRoutine, "savelog_path %s names the record %s; no copy is made",
                strSaveLogPath.c_str(), record.c_str());
      return true;
    }
  }
  return false;
}

// Appends the run's lines. A day's file that exists but cannot be both read
// and written is left exactly as it is: never emptied, never given a header.
bool AppendRecords(const std::string& strLogFilePath, const std::string& text) {
  // false for a missing path, a directory, or a file that is not both readable and writable; of
  // these, only a missing path gets a header.
  const bool usable = vCheckFilePathExists(strLogFilePath, 0);
  const bool leftAlone = !usable && PathExists(strLogFilePath);
  if (!usable && !leftAlone) {
    bSaveLogCreateHead(strLogFilePath);
  }
  // Preset so that the left-alone case, where no call sets it, reports access denied.
  int error = static_cast<int>(kSystemErrorAccessDenied);
  if (!leftAlone && AppendToFile(strLogFilePath, text, error)) {
    return true;
  }
  TRACE_MSG(kSaveLogRoutine, "strLogFilePath : %s , dwErrorCode %d", strLogFilePath.c_str(), error);
  // The run's records are lost for the day's file: said whatever the trace level.
  ReportFailure(kSaveLogRoutine, __LINE__,
                "The production log " + strLogFilePath + " cannot be written (error " +
                    std::to_string(error) + (leftAlone ? "); it is left as it is" : ")") +
                    ": this run's records are not in it");
  return false;
}

// Replaces the copy with the whole day's file.
bool RefreshCopy(const std::string& strLogFilePath, const std::string& strSaveLogPath, int& error) {
  // Deletes only a copy that is read-write; any other copy stays, and the copy call then reports
  // the failure.
  if (vCheckFilePathExists(strSaveLogPath, 0)) {
    DeleteFileIfPresent(strSaveLogPath);
  }
  return CopyWholeFile(strLogFilePath, strSaveLogPath, error);
}

}  // namespace

bool bSaveLog(const ProductionLogSetting& setting) {
  // One clock reading serves the file name and every record, so all stamps of a run match the
  // file's date.
  const LocalDateTime when = setting.clock.Now();
  const std::string strLogFilePath = JoinPath(setting.m_szStartDir, DailyLogName(when));
  std::string text;
  // The slot count is capped at kMaxDevices; zero slots append empty text, and a missing file
  // still gets its header.
  const std::size_t count = std::min<std::size_t>(setting.devices.uc584Host, kMaxDevices);
  for (std::size_t i = 0; i < count; ++i) {
    const DeviceSlot& slot = setting.devices.slots[i];
    text += FormatLogRecord(when, i, slot, setting.pSpiromFileName, LogOutcomeFor(setting.ini, slot.status));
  }
  // A failed append makes no copy.
  if (!AppendRecords(strLogFilePath, text)) {
    return false;
  }
  const std::string savePath = FixedTextString(setting.ini.savelog_path);
  if (setting.ini.savelog_enable == 0 || savePath.empty()) {
    return true;
  }
  const std::string strSaveLogPath = ResolvePath(setting.m_szStartDir, savePath);
  // Preset so a refusal from CopyTargetIsARecord, which sets no error, is traced with this code.
  int error = static_cast<int>(kSystemErrorInvalid);
  // The record check runs first so a refused target is never deleted by RefreshCopy.
  if (!CopyTargetIsARecord(setting, strLogFilePath, strSaveLogPath) &&
      RefreshCopy(strLogFilePath, strSaveLogPath, error)) {
    return true;
  }
  TRACE_MSG(kSaveLogRoutine, "CopyFile Fail! strSaveLogPath %s, dwErrorCode %d", strSaveLogPath.c_str(),
            error);
  return false;
}

}  // namespace tamsel
