/*
 * Looks up GetSystemWow64DirectoryW in kernel32 at run time, asks it for the directory, and
 * decides the system's width from the answer. Asking is kept apart from deciding, so
 * IsSystem64BitFrom can be checked with any answer.
 */
#include "platform/windows_system_width.h"

#include <windows.h>

#include <array>

namespace tamsel {

namespace {

constexpr uint32_t kCallNotImplemented = ERROR_CALL_NOT_IMPLEMENTED;  // 120

using GetSystemWow64DirectoryWFunction = UINT(WINAPI*)(LPWSTR, UINT);

}  // namespace

bool IsSystem64BitFrom(const Wow64DirectoryAnswer& answer) {
  if (!answer.exported) return false;
  // E.g. {exported, 0, 120} gives false, {exported, 0, 5} gives true, and {exported, 18, 0} gives
  // true.
  return answer.length != 0 || answer.error != kCallNotImplemented;
}

Wow64DirectoryAnswer AskWow64Directory() {
  Wow64DirectoryAnswer answer;
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return answer;
  // Looked up by name rather than linked, so the program still loads where kernel32 lacks the
  // export.
  const auto query = reinterpret_cast<GetSystemWow64DirectoryWFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemWow64DirectoryW")));
  if (query == nullptr) return answer;
  answer.exported = true;
  std::array<wchar_t, MAX_PATH> directory{};
  answer.length = query(directory.data(), static_cast<UINT>(directory.size()));
  // The last error is only read when the call returned 0, since only then does it describe this
  // call.
  answer.error = answer.length == 0 ? GetLastError() : 0;
  return answer;
}

bool IsSystem64Bit() {
  return IsSystem64BitFrom(AskWow64Directory());
}

}  // namespace tamsel
