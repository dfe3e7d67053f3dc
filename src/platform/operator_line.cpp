/*
 * Writes each operator line whole to standard error, then repeats it on standard output only when
 * asked and only when the two streams are not the same.
 */
#include "platform/operator_line.h"

#include <cstdio>

#include "platform/standard_streams.h"

namespace tamsel {

void WriteOperatorLine(const std::string& text, bool alsoStandardOutput) {
  std::fprintf(stderr, "%s\n", text.c_str());
  // Each stream is flushed right after its line, so the line is out before anything else is
  // written.
  std::fflush(stderr);
  if (alsoStandardOutput && !StandardOutputIsStandardError()) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
  }
}

}  // namespace tamsel
