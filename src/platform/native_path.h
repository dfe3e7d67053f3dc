#pragma once
// Paths as the program carries them: narrow strings in the encoding the
// system's narrow calls read. On Linux that is the bytes of the name; on
// Windows the ANSI code page, which CreateFileA, the attribute calls, the
// service manager and the C runtime take (a line PC with Chinese folder
// names uses code page 950). The start-up directory is taken from the system
// in that encoding and every path built from it stays in it, end to end.
//
// std::filesystem is reached only through these conversions: on Windows its
// own narrow conversions read neither the ANSI code page nor write it back.

#include <filesystem>
#include <string>

namespace tamsel {

// The std::filesystem form of a narrow path.
std::filesystem::path FileSystemPath(const std::string& path);

// The narrow form of a path; empty when a character of it has no narrow
// form (Windows: the ANSI code page lacks it), so no narrow call can name it.
std::string NarrowPath(const std::filesystem::path& path);

// The working directory, whole, as the narrow calls name it (Windows:
// GetCurrentDirectoryA); empty when it cannot be read.
std::string CurrentDirectory();

// False when the working directory's name has a character the narrow
// encoding lacks (Windows only): every narrow call would then name another
// place, or none.
bool CurrentDirectoryHasANarrowName();

}  // namespace tamsel
