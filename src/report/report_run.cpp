/*
 * Runs the report program: parses the command line, reads every record file into one YieldSummary
 * while reporting progress on standard error, then lists each unreadable file and each skip
 * reason. It builds the page with the carried chart scripts and the current local time, writes it,
 * and ends with a one-line tally. Help and version go to standard output; a bad command line
 * prints the error followed by the usage text.
 */
#include "report/report_run.h"

#include <cstdio>

#include "files/file_access.h"
#include "files/record_time.h"
#include "platform/local_clock.h"
#include "report/chart_scripts.h"
#include "report/record_input.h"
#include "report/report_options.h"
#include "report/report_page.h"

namespace tamsel {

namespace {

// Every message carries the program's prefix and is flushed at once, so progress shows while a
// long file is still being read.
void Say(const std::string& text) {
  std::fprintf(stderr, "tamselwin-report: %s\n", text.c_str());
  std::fflush(stderr);
}

// Decimal megabytes with one decimal: 2,500,000 bytes gives "2.5 MB".
std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Progress callback: the final report of a file prints nothing, the first one (no lines yet) names
// the file and its size, later ones give lines read and the percent of bytes read, for example 250
// of 1000 bytes gives 25%; an empty file counts as 100%.
void SayProgress(const ReadProgress& progress) {
  if (progress.done) {
    return;
  }
  if (progress.lines == 0) {
    Say("reading " + progress.path + " (" + Megabytes(progress.bytesTotal) + ")");
    return;
  }
  const uint64_t percent = progress.bytesTotal == 0 ? 100 : progress.bytesRead * 100 / progress.bytesTotal;
  Say(progress.path + ": " + std::to_string(progress.lines) + " lines (" + std::to_string(percent) + "%)");
}

// One message for each unreadable input and one for each skip reason of each input, in the same
// words the page uses.
void SaySkipped(const YieldSummary& summary) {
  for (const InputReport& input : summary.inputs()) {
    if (!input.unreadable.empty()) {
      Say(input.path + ": cannot be read: " + input.unreadable);
    }
    for (const auto& [reason, lines] : input.skipped) {
      Say(input.path + ": " + SkippedDescription(reason, lines));
    }
  }
}

}  // namespace

int RunReport(const std::vector<std::string>& arguments) {
  std::string error;
  const std::optional<ReportOptions> options = ParseReportOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "tamselwin-report: %s\n%s", error.c_str(), kReportUsageText);
    return kReportExitUsage;
  }
  // Help wins when both are given; either one succeeds without reading any input.
  if (options->help || options->version) {
    std::printf("%s", options->help ? kReportUsageText : "tamselwin-report " TAMSEL_VERSION "\n");
    return kReportExitWritten;
  }
  YieldSummary summary;
  ReadRecordFiles(RecordFilesOf(options->inputs), summary, SayProgress);
  SaySkipped(summary);
  const std::string page = ReportPage(summary, CarriedChartScripts(),
                                      PageFacts{FormatRecordTime(SystemLocalTime()), TAMSEL_VERSION});
  int writeError = 0;
  // The page is written only after all input has been read; on failure the error number from
  // WriteWholeFile is shown and the exit status is 2.
  if (!WriteWholeFile(options->output, page, writeError)) {
    Say("cannot write " + options->output + " (error " + std::to_string(writeError) + ")");
    return kReportExitNotWritten;
  }
  const OutcomeCounts& t = summary.totals;
  // An empty percent means no board was worked on, and the tally then leaves the yield out.
  const std::string yield = YieldPercent(t.passed, t.failed);
  Say(std::to_string(t.passed + t.failed) + " boards worked on (" + std::to_string(t.passed) + " passed, " +
      std::to_string(t.failed) + " failed" + (yield.empty() ? "" : ", yield " + yield + "%") + ") from " +
      std::to_string(summary.inputs().size()) + " file(s); " + std::to_string(summary.skippedLines()) +
      " line(s) skipped, " + std::to_string(summary.unreadableInputs()) + " file(s) unreadable; wrote " +
      options->output);
  return kReportExitWritten;
}

}  // namespace tamsel
