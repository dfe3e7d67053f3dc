#include <windows.h>

#include <string>

#include "platform/trace_output.h"

namespace tamsel {

// A debugger or a debug-output viewer shows the lines; under wine
// WINEDEBUG=+debugstr prints them.
void WriteTraceOutput(std::string_view line) {
  const std::string text(line);
  OutputDebugStringA(text.c_str());
}

}  // namespace tamsel
