#include <windows.h>

#include <cstdio>

#include "platform/interrupt_request.h"
#include "platform/windows_console_control.h"

namespace tamsel {

// Runs on a thread the system starts for the event. Ctrl+C and Ctrl+Break
// only note the interrupt; a closing console, a log-off or a shut-down ends
// the process when this returns (or a few seconds after it was called), so
// the closing action writes the records first.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestInterrupt();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ConsoleClosing();
      return TRUE;
    default:
      return FALSE;
  }
}

void CatchInterrupts() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RaiseInterrupt() {
  OnConsoleControl(CTRL_C_EVENT);
}

// The handler runs on a thread of its own, not in a signal's context: the
// standard error stream (reopened on the console under /CMD) takes the text.
void WriteInterruptNotice(const char* text, unsigned length) {
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

}  // namespace tamsel
