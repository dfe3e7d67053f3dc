#pragma once
// The console progress of a command-line update: "\r%d%%..." on an output
// stream, followed by draining the window-message queue through the pump the
// caller hands in (the view's message pump; no-op by default). A worker of a
// parallel run hands its percentages to a sink instead, and the dialog's
// thread writes the run's overall progress.

#include <cstdint>
#include <functional>
#include <ostream>

namespace tamsel {

class ProgressReporter {
 public:
  using Pump = std::function<void()>;
  using Sink = std::function<void(uint32_t percent)>;

  explicit ProgressReporter(std::ostream& out, Pump pump = {}) : out_(&out), pump_(std::move(pump)) {}
  explicit ProgressReporter(Sink sink) : sink_(std::move(sink)) {}

  // Writes "\r<percent>%..." and pumps, or hands the percentage to the sink.
  void Report(uint32_t percent) const;

 private:
  std::ostream* out_ = nullptr;
  Pump pump_;
  Sink sink_;
};

// Reports one percentage step.
void vReportProgress(const ProgressReporter& reporter, uint32_t percent);

}  // namespace tamsel
