/*
 * Drives ParseReportOptions with tables of argument lists. The tables check where inputs and the
 * output land, the exact error text for bad command lines, and that --help or --version stand
 * without -o.
 */
#include "report/report_options.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

using Arguments = std::vector<std::string>;

// Input order is kept around the options, "-" is an input, and "--" makes a later "-o" a file
// name.
TEST(ReportOptions, InputsAnywhereAndTheOutputNamedByDashO) {
  const struct {
    Arguments arguments;
    Arguments inputs;
    std::string output;
  } cases[] = {
      {{"-o", "r.html"}, {"."}, "r.html"},
      {{"a.jsonl", "-o", "r.html", "share/records"}, {"a.jsonl", "share/records"}, "r.html"},
      {{"--output", "r.html", "a"}, {"a"}, "r.html"},
      {{"-o", "r.html", "--", "-o"}, {"-o"}, "r.html"},  // after "--" every argument is an input
      {{"-", "-o", "x"}, {"-"}, "x"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<ReportOptions> options = ParseReportOptions(c.arguments, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->inputs, c.inputs);
    EXPECT_EQ(options->output, c.output);
  }
}

// An empty value after -o fails just as a missing one does. The unknown option is reported before
// the missing output is ever checked.
TEST(ReportOptions, WrongCommandLinesSayWhat) {
  const struct {
    Arguments arguments;
    const char* error;
  } cases[] = {
      {{}, "no page to write: give -o FILE"},        {{"records"}, "no page to write: give -o FILE"},
      {{"-o"}, "-o needs the page's file name"},     {{"-o", ""}, "-o needs the page's file name"},
      {{"-x", "-o", "r.html"}, "unknown option -x"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseReportOptions(c.arguments, error));
    EXPECT_EQ(error, c.error);
  }
}

// Each call succeeds with no -o, because help and version skip the output check.
TEST(ReportOptions, HelpAndVersionNeedNoOutput) {
  std::string error;
  EXPECT_TRUE(ParseReportOptions({"--help"}, error)->help);
  EXPECT_TRUE(ParseReportOptions({"--version"}, error)->version);
}

}  // namespace
}  // namespace tamsel
