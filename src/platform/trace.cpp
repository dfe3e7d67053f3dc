/*
 * Each trace call becomes one line, dropped at once when g_nDebugLevel is below the call's level.
 * Under one mutex the line goes to the sink set by SetTraceSink, or else to WriteTraceOutput. The
 * shared mutex keeps lines from different threads whole and orders a sink change against the
 * writes.
 */
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/thread_label.h"
#include "platform/trace_output.h"

namespace tamsel {

int g_nDebugLevel = 0;

namespace {

constexpr std::size_t kTraceBufferSize = 4096;
constexpr int kMessageLevel = 3;
constexpr int kErrorLevel = 1;

struct TraceState {
  std::mutex lock;  // m_PrintCriticalSection
  TraceSink sink;
};

TraceState& State() {
  static TraceState state;
  return state;
}

void Emit(int minimumLevel, const char* prefix, const char* format, va_list args) {
  if (g_nDebugLevel < minimumLevel) {
    return;
  }
  std::array<char, kTraceBufferSize> text{};
  std::vsnprintf(text.data(), text.size(), format, args);  // cuts, never overflows
  // The line buffer holds the 7-character prefix "\r\nMSG::", the thread's
  // label when it marks the trace ("Dev[3] ") and the text.
  std::string line = std::string("\r\n") + prefix + TracePrefix();
  // A 10000-character text with no label: vsnprintf keeps 4095, and 4095 − 7 = 4088 of them fit
  // after "\r\nMSG::", so the line is 4095 bytes.
  line.append(text.data(), std::min(std::strlen(text.data()), kTraceBufferSize - 1 - line.size()));

  TraceState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  if (state.sink) {
    // Dropping the two leading characters hands the sink "MSG::text" without the "\r\n".
    state.sink(std::string_view(line).substr(2));
  } else {
    WriteTraceOutput(line);
  }
}

}  // namespace

void SetTraceSink(TraceSink sink) {
  TraceState& state = State();
  const std::lock_guard<std::mutex> guard(state.lock);
  state.sink = std::move(sink);
}

void vDEBUG_Initial_printf() {
  (void)State();
}

void TraceMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(kMessageLevel, "MSG::", format, args);
  va_end(args);
}

void TraceError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(kErrorLevel, "ERR::", format, args);
  va_end(args);
}

}  // namespace tamsel
