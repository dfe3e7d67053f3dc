/*
 * Maps the portable system error names onto Windows error codes and wraps the thread's last error
 * and the system's message text for a code.
 */
#include <windows.h>

#include <array>

#include "platform/system_error.h"

namespace tamsel {

const uint32_t kSystemErrorNotFound = ERROR_FILE_NOT_FOUND;
const uint32_t kSystemErrorPathNotFound = ERROR_PATH_NOT_FOUND;
const uint32_t kSystemErrorAccessDenied = ERROR_ACCESS_DENIED;
// Windows reports a directory where a file was wanted as access denied, so IsDirectory and
// AccessDenied share one code and cannot be told apart by value.
const uint32_t kSystemErrorIsDirectory = ERROR_ACCESS_DENIED;
const uint32_t kSystemErrorExists = ERROR_FILE_EXISTS;
const uint32_t kSystemErrorInvalid = ERROR_INVALID_PARAMETER;
const uint32_t kSystemErrorLink = ERROR_CANT_ACCESS_FILE;
const uint32_t kSystemErrorNotRegular = ERROR_BAD_FILE_TYPE;
const uint32_t kSystemErrorDiskFull = ERROR_DISK_FULL;

uint32_t LastSystemError() {
  return GetLastError();
}

void SetLastSystemError(uint32_t code) {
  SetLastError(code);
}

std::string SystemErrorText(uint32_t code) {
  std::array<char, 512> text{};
  // Language 0 lets the system choose the message language; a result of 0 means no text was found.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  std::string result(text.data(), length);
  // Trims the trailing line break and spaces of system messages so the text can sit mid-sentence,
  // as in the service manager's failure messages.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
    result.pop_back();
  }
  // A code with no message text comes back as "error " followed by the number, e.g. "error 1060".
  return result.empty() ? "error " + std::to_string(code) : result;
}

}  // namespace tamsel
