#include <windows.h>

#include <cstdio>

#include "platform/console.h"

namespace tamsel {

namespace {

constexpr UINT kUtf8CodePage = 65001;

// True when the process was handed a usable stream (a file, a pipe or a
// console of its parent's): such a stream stays where it goes.
bool HandedOver(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

struct Stream {
  DWORD which;
  const char* device;
  const char* mode;
  std::FILE* file;
};

}  // namespace

bool OpenCommandConsole() {
  const Stream streams[] = {{STD_OUTPUT_HANDLE, "CONOUT$", "w", stdout},
                            {STD_ERROR_HANDLE, "CONOUT$", "w", stderr},
                            {STD_INPUT_HANDLE, "CONIN$", "r", stdin}};
  bool handedOver[3] = {};
  for (std::size_t i = 0; i < 3; ++i) handedOver[i] = HandedOver(streams[i].which);
  if (AllocConsole() == 0) {
    // No console (one is attached already): the history still reaches the
    // standard streams the process was given.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return false;
  }
  // The new console takes the streams the process was not given; redirected
  // ones keep their target, so a redirected run still records its history.
  for (std::size_t i = 0; i < 3; ++i) {
    if (!handedOver[i]) std::freopen(streams[i].device, streams[i].mode, streams[i].file);
    std::setvbuf(streams[i].file, nullptr, _IONBF, 0);
  }
  SetConsoleCP(kUtf8CodePage);
  SetConsoleOutputCP(kUtf8CodePage);
  return true;
}

}  // namespace tamsel
