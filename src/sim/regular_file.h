#pragma once
// Files of a machine directory are opened only as regular files: never
// through a final symbolic link or junction, never blocking on a FIFO, a pipe
// or a device, and checked on the opened handle, so nothing can be swapped
// in between check and use (platform/regular_file.h). Failures are told as
// one line naming the file.

#include <cstdint>
#include <span>
#include <string>

#include "platform/regular_file.h"

namespace tamsel::sim {

// Opens `path` in `mode`. A file that is not open, with `error` saying why,
// for a link, a FIFO, a pipe, a device, a directory, and when the open fails.
RegularFile OpenRegularFile(const std::string& path, RegularFileMode mode, std::string& error);

// Creates `path` holding `bytes`; an existing file of that name is refused.
bool WriteNewRegularFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Replaces the content of the regular file `path` (creating it when missing).
bool ReplaceRegularFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace tamsel::sim
