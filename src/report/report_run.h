#pragma once
// The report program from its command line to its exit status: reads the
// inputs (progress and every skipped line on standard error), writes the
// page as a regular file of its own. Exit status: 0 the page was written
// (skipped input is in it and on standard error), 1 the command line is
// wrong, 2 the page could not be written.

#include <string>
#include <vector>

namespace tamsel {

inline constexpr int kReportExitWritten = 0;
inline constexpr int kReportExitUsage = 1;
inline constexpr int kReportExitNotWritten = 2;

int RunReport(const std::vector<std::string>& arguments);

}  // namespace tamsel
