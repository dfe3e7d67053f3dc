#include "platform/thread_label.h"

#include <utility>

namespace tamsel {

namespace {

struct Label {
  std::string text;
  LabelUse use = LabelUse::kDiagnostics;
};

Label& CurrentLabel() {
  thread_local Label label;
  return label;
}

}  // namespace

ScopedThreadLabel::ScopedThreadLabel(std::string label, LabelUse use) {
  Label& current = CurrentLabel();
  previousLabel_ = std::exchange(current.text, std::move(label));
  previousUse_ = std::exchange(current.use, use);
}

ScopedThreadLabel::~ScopedThreadLabel() {
  Label& current = CurrentLabel();
  current.text = std::move(previousLabel_);
  current.use = previousUse_;
}

const std::string& ThreadLabel() {
  return CurrentLabel().text;
}

std::string TracePrefix() {
  const Label& current = CurrentLabel();
  return current.use == LabelUse::kTracePrefix && !current.text.empty() ? current.text + " " : std::string();
}

}  // namespace tamsel
