#pragma once
// Failures the operator and the calling script must see whatever the trace
// level: one line on standard error, and the same text as an error trace.

#include <string>

#include "platform/system_error.h"

namespace tamsel {

// Writes "text" as a line on standard error and as the error trace
// "routine:line: text".
void ReportFailure(const char* routine, int line, const std::string& text);

}  // namespace tamsel
