/*
 * Sends the percentage to the sink when one is set, and otherwise writes it to the stream and
 * pumps.
 */
#include "flash/progress_reporter.h"

namespace tamsel {

void ProgressReporter::Report(uint32_t percent) const {
  if (sink_) {
    sink_(percent);
    return;
  }
  *out_ << '\r' << percent << "%..." << std::flush;
  if (pump_) pump_();
}

void vReportProgress(const ProgressReporter& reporter, uint32_t percent) {
  reporter.Report(percent);
}

}  // namespace tamsel
