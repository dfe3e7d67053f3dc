// LoadINIFile: reads "584upd.ini" line by line into the settings record.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "files/file_access.h"
#include "files/ini_key_table.h"
#include "files/ini_settings.h"
#include "platform/regular_file.h"
#include "platform/system_error.h"
#include "platform/trace.h"

namespace tamsel {

namespace {

// Routine tag that every trace line of this load carries, whichever helper writes it.
constexpr const char* kRoutine = "CTamselDlg::LoadINIFile";

// More non-empty lines than this make the load report false.
constexpr unsigned kMaxIniLines = 20;

// Characters of one line kept for parsing; the rest of a longer line is
// dropped, which bounds memory for any input. Text values are cut to 254
// characters anyway.
constexpr std::size_t kMaxKeptLineLength = std::size_t{64} * 1024;

// The blanks Trim strips from both ends; CR is among them, so a CR left on a key or value never
// reaches the settings.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// Returns a view into the same text, so it lives only as long as its source; an all-blank text
// gives an empty view, e.g. " a b " gives "a b" and " \t" gives "".
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// Both views point into the splitter's line buffer and are valid only until that buffer is
// cleared.
struct IniLine {
  std::string_view key;
  std::string_view value;
};

// Key before the first "=", value after it cut before its first "/", both trimmed.
IniLine SplitIniLine(std::string_view line) {
  // A line with no "=" makes the whole line the key and the value empty, so it is looked up as a
  // key and is normally reported unknown.
  const std::size_t equals = line.find('=');
  std::string_view key = line.substr(0, equals);
  std::string_view value = equals == std::string_view::npos ? std::string_view{} : line.substr(equals + 1);
  // Everything from the first "/" on is dropped, so "savelog_path=logs/day.csv" gives "logs" and
  // "a.rom //note" gives "a.rom".
  value = value.substr(0, value.find('/'));
  return {Trim(key), Trim(value)};
}

// Applies one non-empty line; false when its key is not in the table.
bool ApplyIniLine(std::string_view line, IniSettings& ini, VersionRestriction& restriction) {
  const IniLine parts = SplitIniLine(line);
  const IniKey* key = FindIniKey(parts.key);
  if (key == nullptr) {
    return false;
  }
  // Copied so the trace calls below can pass a terminated string with c_str().
  const std::string value(parts.value);
  // Title and ignored keys still count as recognised, so the line returns true but stores nothing.
  switch (key->kind) {
    case IniKeyKind::kIgnored:
    case IniKeyKind::kTitle:
      break;
    case IniKeyKind::kText:
      SetFixedText(ini.*key->text, value);
      break;
    case IniKeyKind::kNumber:
      *IniKeyFlag(ini, *key) = ParseIniNumber(value);
      break;
    case IniKeyKind::kRestrictionSwitch: {
      // One parsed number sets both the record's switch and the restriction flag, e.g. "1" sets
      // both to 1.
      const uint8_t number = ParseIniNumber(value);
      ini.ucEnArgs = number;
      restriction.m_bLimitFWVer = number;
      TRACE_MSG(kRoutine, "m_bLimitFWVer:[%d] m_pINI.ucEnArgs:[%d], strItemValue=[%s]", number, number,
                value.c_str());
      break;
    }
    case IniKeyKind::kRestrictionVersion:
      // The text is cut to the record's fixed field first, and the restriction string is then read
      // back from that field, so both hold the same cut text.
      SetFixedText(ini.ucArgs, value);
      TRACE_MSG(kRoutine, "m_pINI.ucArgs:[%s] strItemValue:[%s]", ini.ucArgs.data(), value.c_str());
      restriction.strLimitFWVer = FixedTextString(ini.ucArgs);
      TRACE_ERR(kRoutine, "strLimitFWVer:[%s]", restriction.strLimitFWVer.c_str());
      break;
  }
  return true;
}

// Splits a byte stream into lines at LF, dropping the CR of a CR LF.
class IniLineSplitter {
 public:
  // Keeps references: the settings and the restriction must outlive the splitter.
  IniLineSplitter(IniSettings& ini, VersionRestriction& restriction) : ini_(ini), restriction_(restriction) {}

  // The line buffer persists between calls, so a line may span chunk boundaries; bytes past
  // kMaxKeptLineLength are dropped, but the LF still ends the line.
  void Feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] == '\n') {
        EndLine();
      } else if (line_.size() < kMaxKeptLineLength) {
        line_.push_back(bytes[i]);
      }
    }
  }

  // Applies a last line that has no LF; it must be called after the final Feed, or that line is
  // lost.
  void Finish() {
    if (!line_.empty()) {
      EndLine();
    }
  }

  unsigned lineCount() const { return lineCount_; }
  bool allRecognised() const { return allRecognised_; }

 private:
  void EndLine() {
    // Only one trailing CR is removed, so "\r\r\n" leaves one CR, which Trim later strips.
    if (!line_.empty() && line_.back() == '\r') {
      line_.pop_back();
    }
    // Empty lines, including a bare CR, are neither applied nor counted toward the line limit.
    if (!line_.empty()) {
      if (!ApplyIniLine(line_, ini_, restriction_)) {
        allRecognised_ = false;
      }
      // Saturates at the largest unsigned, so a huge count cannot wrap back under the limit.
      if (lineCount_ < ~0u) {
        ++lineCount_;
      }
    }
    line_.clear();
  }

  IniSettings& ini_;
  VersionRestriction& restriction_;
  std::string line_;
  unsigned lineCount_ = 0;
  bool allRecognised_ = true;
};

void TraceUnreadable(const std::string& path, int error) {
  TRACE_MSG(kRoutine, "LoadINIFile: strINIFilePath : %s , dwErrorCode %d", path.c_str(), error);
}

}  // namespace

// Works like atoi without skipping leading blanks: one optional sign, then digits up to the first
// non-digit, e.g. "12abc" gives 12 and "x1" gives 0.
uint8_t ParseIniNumber(std::string_view value) {
  std::size_t at = 0;
  bool negative = false;
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) {
    negative = value[at] == '-';
    ++at;
  }
  // Arithmetic modulo 256 keeps exactly the low 8 bits of any length of digits.
  unsigned low = 0;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
    low = (low * 10u + static_cast<unsigned>(value[at] - '0')) & 0xFFu;
  }
  // A negative result wraps within 8 bits: "-1" gives 0x100 - 1 = 255, and "-256" gives low 0, so
  // (0x100 - 0) & 0xFF = 0.
  return static_cast<uint8_t>(negative ? (0x100u - low) & 0xFFu : low);
}

bool LoadINIFile(const std::string& strINIFilePath, IniSettings& ini, VersionRestriction& restriction) {
  // Cleared first so that an early failure leaves the zeroed record, never values left over from
  // an earlier load.
  ini = IniSettings{};
  if (!PathExists(strINIFilePath)) {
    TraceUnreadable(strINIFilePath, static_cast<int>(kSystemErrorNotFound));
    return false;
  }
  int openError = 0;
  RegularFile file = RegularFile::Open(strINIFilePath, RegularFileMode::kRead, openError);
  if (!file.isOpen()) {
    TraceUnreadable(strINIFilePath, openError);
    return false;
  }
  IniLineSplitter splitter(ini, restriction);
  uint8_t chunk[16384];
  std::size_t got = 0;
  int readError = 0;
  // The loop ends on end of file (got is 0) or on a failed read; readError tells the two apart
  // afterwards.
  while (file.Read(chunk, sizeof chunk, got, readError) && got > 0) {
    splitter.Feed(reinterpret_cast<const char*>(chunk), got);
  }
  file.Close(openError);
  if (readError != 0) {
    // A failed read clears the record again, so no partly parsed values survive.
    ini = IniSettings{};
    TraceUnreadable(strINIFilePath, readError);
    return false;
  }
  splitter.Finish();
  const unsigned ucTotalINICountLine = splitter.lineCount();
  // Over the limit the result is false, but every value already applied stays in ini and
  // restriction.
  if (ucTotalINICountLine > kMaxIniLines) {
    TRACE_MSG(kRoutine, "LoadINIFile: strINIFilePath : %s ucTotalINICountLine : %u , dwErrorCode %d",
              strINIFilePath.c_str(), ucTotalINICountLine, static_cast<int>(LastSystemError()));
    return false;
  }
  // True only when every counted line had a key found in the table.
  return splitter.allRecognised();
}

}  // namespace tamsel
