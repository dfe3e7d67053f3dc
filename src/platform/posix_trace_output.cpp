#include <cstdio>
#include <string>

#include "platform/trace_output.h"

namespace tamsel {

// The leading line break becomes the emitted line's end.
void WriteTraceOutput(std::string_view line) {
  std::string text(line.substr(line.rfind("\r\n", 0) == 0 ? 2 : 0));
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tamsel
