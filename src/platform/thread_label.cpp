/*
 * Each thread's label lives in a thread_local ThreadLabelState. ScopedThreadLabel copies that
 * state into previous_ before overwriting it, and copies it back when it ends, so nested labels
 * unwind in order.
 */
#include "platform/thread_label.h"

#include <algorithm>
#include <type_traits>

namespace tamsel {

namespace {

static_assert(std::is_trivially_destructible_v<ThreadLabelState>);

ThreadLabelState& CurrentLabel() {
  thread_local ThreadLabelState label;
  return label;
}

std::string_view TextOf(const ThreadLabelState& label) {
  return {label.text.data(), label.length};
}

}  // namespace

ScopedThreadLabel::ScopedThreadLabel(std::string_view label, LabelUse use) : previous_(CurrentLabel()) {
  ThreadLabelState& current = CurrentLabel();
  // A label of 104 characters keeps its first 64.
  current.length = std::min(label.size(), current.text.size());
  std::copy_n(label.data(), current.length, current.text.data());
  current.use = use;
}

ScopedThreadLabel::~ScopedThreadLabel() {
  CurrentLabel() = previous_;
}

std::string_view ThreadLabel() {
  return TextOf(CurrentLabel());
}

std::string TracePrefix() {
  const ThreadLabelState& current = CurrentLabel();
  if (current.use != LabelUse::kTracePrefix || current.length == 0) return {};
  return std::string(TextOf(current)) + " ";
}

}  // namespace tamsel
