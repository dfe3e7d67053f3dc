#pragma once
// The options start-up knows, in the order it takes them out of the
// command-line text, and the text that no option takes. One more option is
// one more row: a plain switch or value is set by the table itself; options
// with work of their own (the console, the usage, the trace level, the job
// count, the version) are taken by their own start-up step.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/production_state.h"

namespace tamsel {

enum class OptionForm {
  kFlag,            // every occurrence removed, the rest trimmed
  kFlagKeepBlanks,  // every occurrence removed, nothing trimmed (/A)
  kValue,           // the first occurrence and its value (GetOptionValue)
  kRest,            // every occurrence removed; all that is left is its value (/L)
};

struct KnownOption {
  std::string_view text;
  OptionForm form;
  // Set by TakeTableOptions; null where a start-up step of its own takes the option.
  bool ProgramOptions::*flag = nullptr;
  std::string ProgramOptions::*value = nullptr;
};

// Every option, in the order start-up takes them.
std::span<const KnownOption> KnownOptions();

// Takes the options whose row names a flag out of the text, in table order,
// and sets them.
void TakeTableOptions(std::string& commandLine, ProgramOptions& options);

// The text left, trimmed, once every known option is taken out of it.
std::string TextNoOptionTakes(std::string commandLine);

// The arguments, as given, that hold text no option takes (each read alone,
// underscores, tabs and line feeds removed, upper-cased, as the whole
// command line is read).
std::vector<std::string> ArgumentsNotUnderstood(const std::vector<std::string>& arguments);

}  // namespace tamsel
