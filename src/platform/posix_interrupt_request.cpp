#include <unistd.h>

#include <csignal>

#include "platform/interrupt_request.h"

namespace tamsel {

namespace {

extern "C" void OnInterruptSignal(int /*signal*/) {
  RequestInterrupt();
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads and writes in progress go on
  for (const int signal : {SIGINT, SIGTERM}) {
    sigaction(signal, &action, nullptr);
  }
}

void RaiseInterrupt() {
  std::raise(SIGINT);
}

void WriteInterruptNotice(const char* text, unsigned length) {
  // Nothing to do about a failed write in a signal handler.
  const ssize_t written = write(STDERR_FILENO, text, length);
  (void)written;
}

}  // namespace tamsel
