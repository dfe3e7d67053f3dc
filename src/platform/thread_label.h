#pragma once
// What the calling thread is working for, in a few words ("Dev[3]", "the
// dialog thread"): diagnostics name a thread by it, and a label marked for
// the trace also begins every trace line the thread writes ("MSG::Dev[3] ...").
// A label lasts as long as its scope and gives way to the one it replaced.
// A label longer than kThreadLabelCapacity characters is cut there.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel {

inline constexpr size_t kThreadLabelCapacity = 64;

enum class LabelUse {
  kDiagnostics,  // names the thread where a diagnostic must (a lock it holds)
  kTracePrefix,  // also begins every trace line, followed by a blank
};

// A thread's label as kept: a fixed array with nothing to destroy, since
// mingw-w64's runtime runs a thread_local's destructor at thread exit after
// the thread's storage is gone (a page fault as a worker ends).
struct ThreadLabelState {
  std::array<char, kThreadLabelCapacity> text{};
  size_t length = 0;
  LabelUse use = LabelUse::kDiagnostics;
};

class ScopedThreadLabel {
 public:
  ScopedThreadLabel(std::string_view label, LabelUse use);
  ~ScopedThreadLabel();
  ScopedThreadLabel(const ScopedThreadLabel&) = delete;
  ScopedThreadLabel& operator=(const ScopedThreadLabel&) = delete;

 private:
  ThreadLabelState previous_;
};

// The calling thread's label; empty when it has none. The view lasts until
// the thread's label next changes.
std::string_view ThreadLabel();

// The prefix of the calling thread's trace lines: its label and a blank
// when the label is marked for the trace, else nothing.
std::string TracePrefix();

}  // namespace tamsel
