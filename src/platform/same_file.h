#pragma once
// Whether two paths name one file, the platform's way: on POSIX the same
// device and inode when both exist, else the same place once "." and ".."
// and the links of the existing part are resolved; on Windows the same
// volume serial number and file index when both exist, else the same full
// path without regard to case.

#include <string>

namespace tamsel {

// Relative paths are taken from the current directory.
bool PathsNameOneFile(const std::string& first, const std::string& second);

}  // namespace tamsel
