#pragma once
// The machine's own name (the station a record names): gethostname on Linux,
// GetComputerNameA on Windows. Empty when the system cannot tell.

#include <string>

namespace tamsel {

std::string HostName();

}  // namespace tamsel
