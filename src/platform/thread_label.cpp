#include "platform/thread_label.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace tamsel {

namespace {

// Kept in a fixed array, not a std::string: a thread_local whose type has a
// destructor runs it at thread exit, and mingw-w64's 32-bit runtime can run
// it after the thread's storage is gone (a page fault as a worker ends).
struct Label {
  std::array<char, kThreadLabelCapacity> text{};
  size_t length = 0;
  LabelUse use = LabelUse::kDiagnostics;

  std::string_view View() const { return {text.data(), length}; }

  void Set(std::string_view label) {
    length = std::min(label.size(), text.size());
    std::copy_n(label.data(), length, text.data());
  }
};
static_assert(std::is_trivially_destructible_v<Label>);

Label& CurrentLabel() {
  thread_local Label label;
  return label;
}

}  // namespace

ScopedThreadLabel::ScopedThreadLabel(std::string_view label, LabelUse use) {
  Label& current = CurrentLabel();
  previousLabel_ = current.View();
  previousUse_ = current.use;
  current.Set(label);
  current.use = use;
}

ScopedThreadLabel::~ScopedThreadLabel() {
  Label& current = CurrentLabel();
  current.Set(previousLabel_);
  current.use = previousUse_;
}

std::string_view ThreadLabel() {
  return CurrentLabel().View();
}

std::string TracePrefix() {
  const Label& current = CurrentLabel();
  if (current.use != LabelUse::kTracePrefix || current.length == 0) return {};
  return std::string(current.View()) + " ";
}

}  // namespace tamsel
