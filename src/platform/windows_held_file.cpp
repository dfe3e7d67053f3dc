/*
 * Reads a whole file into memory while keeping it open with read-only sharing, so others may read
 * it but not change, rename or delete it until the holder is destroyed. On a failed open or read,
 * Fail records the call with the system's error code and text and drops any bytes read so far.
 */
#include <windows.h>

#include <array>

#include "platform/held_file.h"
#include "platform/system_error.h"

namespace tamsel {

namespace {

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

// Others may read the file meanwhile (the system's loader does), but
// neither write, rename nor delete it.
HeldFile::HeldFile(const std::string& path)
    : handle_(reinterpret_cast<intptr_t>(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {
  if (AsHandle(handle_) == INVALID_HANDLE_VALUE) {
    Fail("CreateFileA");
    return;
  }
  // Reads 64 KiB at a time until a read returns zero bytes, the end of the file.
  std::array<uint8_t, 65536> chunk{};
  for (;;) {
    DWORD got = 0;
    if (ReadFile(AsHandle(handle_), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) == 0) {
      Fail("ReadFile");
      return;
    }
    if (got == 0) break;
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + got);
  }
  // Set only once the whole file has been read.
  held_ = true;
}

HeldFile::~HeldFile() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
}

bool HeldFile::Fail(const char* call) {
  const uint32_t code = GetLastError();
  error_ = std::string(call) + " failed, error " + std::to_string(code) + ": " + SystemErrorText(code);
  bytes_.clear();
  return false;
}

}  // namespace tamsel
