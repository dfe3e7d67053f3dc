/*
 * Holds the table of known options and reads options out of the command-line text in table order.
 * TakeOption removes one option in the way its form calls for. TakeTableOptions sets the flag and
 * value members that a row points to through member pointers. TextNoOptionTakes runs every row
 * over a copy of the text and keeps whatever is left. ArgumentsNotUnderstood runs the same steps
 * on each argument alone.
 */
#include "app/known_options.h"

#include <array>

#include "app/command_line.h"

namespace tamsel {

namespace {

using O = ProgramOptions;

// /L comes last because it swallows all remaining text as its value; any row after it would find
// nothing left to take.
constexpr std::array<KnownOption, 11> kKnownOptions = {{
    {"/CMD", OptionForm::kFlag},
    {"/?", OptionForm::kFlag},
    {"/S", OptionForm::kFlag},
    {"/DBG", OptionForm::kValue},
    {"/O", OptionForm::kFlag, &O::m_bOutputFWVer},
    {"/C:", OptionForm::kValue, &O::m_bCheckFWVer, &O::m_strCheckFWVer},
    {"/P", OptionForm::kFlag, &O::m_bDisablePM},
    {"/A", OptionForm::kFlagKeepBlanks, &O::m_bAutoMode},
    {"/J:", OptionForm::kValue},
    {"/FAST", OptionForm::kFlag, &O::fast},
    {"/L", OptionForm::kRest},
}};

// Takes one option out of the text as start-up does; true when it was there.
bool TakeOption(std::string& commandLine, const KnownOption& option, std::string& value) {
  if (option.form == OptionForm::kValue) {
    return GetOptionValue(commandLine, option.text, value);
  }
  if (!HasOption(commandLine, option.text)) {
    return false;
  }
  // /L is trimmed too, so "/L 25061300BC00" leaves the value "25061300BC00".
  RemoveOption(commandLine, option.text, option.form != OptionForm::kFlagKeepBlanks);
  if (option.form == OptionForm::kRest) {
    value = commandLine;
    commandLine.clear();
  }
  return true;
}

}  // namespace

std::span<const KnownOption> KnownOptions() {
  return kKnownOptions;
}

void TakeTableOptions(std::string& commandLine, ProgramOptions& options) {
  for (const KnownOption& option : kKnownOptions) {
    if (option.flag == nullptr) {
      continue;
    }
    std::string value;
    if (TakeOption(commandLine, option, value)) {
      options.*option.flag = true;
      if (option.value != nullptr) {
        options.*option.value = value;
      }
    }
  }
}

std::string TextNoOptionTakes(std::string commandLine) {
  for (const KnownOption& option : kKnownOptions) {
    std::string value;
    TakeOption(commandLine, option, value);
  }
  return TrimmedText(commandLine);
}

std::vector<std::string> ArgumentsNotUnderstood(const std::vector<std::string>& arguments) {
  std::vector<std::string> named;
  for (const std::string& argument : arguments) {
    // BuildInitCmd adds " /A ", which the /A row takes out again, and the final trim drops its
    // blanks, so only the argument's own text can remain.
    std::string text = BuildInitCmd({argument});
    ToUpperAscii(text);
    if (!TextNoOptionTakes(text).empty()) {
      named.push_back(argument);
    }
  }
  return named;
}

}  // namespace tamsel
