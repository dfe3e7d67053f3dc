#pragma once
// Where finished trace lines go when no sink is set: standard error on Linux
// (one line each), the debugger output (OutputDebugStringA) on Windows.

#include <string_view>

namespace tamsel {

// `line` is the whole line buffer: "\r\n", the prefix and the text.
void WriteTraceOutput(std::string_view line);

}  // namespace tamsel
