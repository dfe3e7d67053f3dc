/*
 * Reports a failure both on standard error, flushed at once, and as an error trace.
 */
#include "platform/failure_report.h"

#include <cstdio>

#include "platform/trace.h"

namespace tamsel {

void ReportFailure(const char* routine, int line, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  TraceError("%s:%d: %s", routine, line, text.c_str());
}

}  // namespace tamsel
