#pragma once
// Whether the 32-bit program runs on a 64-bit Windows, by the Wow64 system
// directory test: kernel32's GetSystemWow64DirectoryW exists and answers a
// length, or fails with any error but ERROR_CALL_NOT_IMPLEMENTED (120), on
// a 64-bit system. A missing module or export, or error 120, means 32-bit.

#include <cstdint>

namespace tamsel {

struct Wow64DirectoryAnswer {
  bool exported = false;  // kernel32 and its export were found
  uint32_t length = 0;    // the call's result
  uint32_t error = 0;     // the last error after a result of 0
};

bool IsSystem64BitFrom(const Wow64DirectoryAnswer& answer);

// Asks the running system.
Wow64DirectoryAnswer AskWow64Directory();

bool IsSystem64Bit();

}  // namespace tamsel
