#pragma once
// "The system's last error code" and its text: errno on Linux, GetLastError()
// on Windows (so a refused file reads 5 there, not the C library's 13).
// Read it right after the failing call, before anything else can change it.

#include <cstdint>
#include <string>

namespace tamsel {

uint32_t LastSystemError();

// Sets the last error code, for tests and for code that must report a
// failure the system did not flag itself.
void SetLastSystemError(uint32_t code);

// The system's text for an error code, without a trailing line end.
std::string SystemErrorText(uint32_t code);

// The codes of a file or directory that is not there, of a refused access
// (a read-only file), and of a directory named where a file is wanted.
extern const uint32_t kSystemErrorNotFound;
extern const uint32_t kSystemErrorPathNotFound;  // a directory on the way is missing
extern const uint32_t kSystemErrorAccessDenied;
extern const uint32_t kSystemErrorIsDirectory;
// A file made new that is already there, and a request that makes no sense.
extern const uint32_t kSystemErrorExists;
extern const uint32_t kSystemErrorInvalid;
// A file the program refuses to use as its own: a final link (or junction),
// and anything else that is not a regular file (a pipe, a device).
extern const uint32_t kSystemErrorLink;
extern const uint32_t kSystemErrorNotRegular;
// A write that found no room.
extern const uint32_t kSystemErrorDiskFull;

}  // namespace tamsel
