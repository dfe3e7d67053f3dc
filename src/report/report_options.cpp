/*
 * Turns the report's arguments into ReportOptions in one pass, or into an error message. Options
 * may come anywhere among the inputs. The output is required unless help or the version is asked
 * for, and with no inputs the current directory is read.
 */
#include "report/report_options.h"

namespace tamsel {

std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& arguments,
                                                std::string& error) {
  ReportOptions options;
  bool onlyInputs = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-", an empty argument, and anything after "--" count as inputs rather than options.
    if (onlyInputs || argument.empty() || argument[0] != '-' || argument == "-") {
      options.inputs.push_back(argument);
    } else if (argument == "--") {
      onlyInputs = true;
    } else if (argument == "-o" || argument == "--output") {
      // A missing or empty value after -o is an error. Otherwise ++i consumes the value, so it is
      // never read as an input.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = argument + " needs the page's file name";
        return std::nullopt;
      }
      options.output = arguments[++i];
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else {
      error = "unknown option " + argument;
      return std::nullopt;
    }
  }
  if (options.output.empty() && !options.help && !options.version) {
    error = "no page to write: give -o FILE";
    return std::nullopt;
  }
  // The default input is added only after the loop, so any given input replaces ".".
  if (options.inputs.empty()) {
    options.inputs.push_back(".");
  }
  return options;
}

}  // namespace tamsel
