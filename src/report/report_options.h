#pragma once
// The report's command line:
//
//   tamselwin-report [FILES or DIRS...] -o report.html
//
// Without a file or directory the current directory is read.

#include <optional>
#include <string>
#include <vector>

namespace tamsel {

struct ReportOptions {
  std::vector<std::string> inputs;
  std::string output;
  bool help = false;
  bool version = false;
};

inline constexpr const char* kReportUsageText =
    "usage: tamselwin-report [FILES or DIRS...] -o report.html\n"
    "Reads TamselWin records (tamselwin-records.jsonl; in a directory every *.jsonl file, subdirectories\n"
    "included; without one the current directory) and writes one self-contained HTML page.\n"
    "  -o, --output FILE  the page to write (required)\n"
    "  -h, --help         this text\n"
    "      --version      the program's version\n";

// The options, or nothing with `error` saying what is wrong.
std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& arguments,
                                                std::string& error);

}  // namespace tamsel
