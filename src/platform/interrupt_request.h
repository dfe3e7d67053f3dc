#pragma once
// The operator's interrupt, process-wide: Ctrl+C or SIGTERM on Linux;
// Ctrl+C, Ctrl+Break and a closing console (log-off, shut-down) on Windows.
// An interrupt never ends the process half-way through a flash: the
// platform's handler only notes it here. The run looks before it hands out
// each board and hands out none once an interrupt came; the boards in flight
// finish their whole operation, and the run ends through its normal end.
//
// A closing console is different: the system ends the process a few seconds
// later whatever it does. The handler then also runs the closing action the
// run has set, which writes the records of what finished.

#include <functional>

namespace tamsel {

// Installs the platform's handler (POSIX: sigaction for SIGINT and SIGTERM;
// Windows: SetConsoleCtrlHandler). Called first thing in main.
void CatchInterrupts();

// True once an interrupt came.
bool InterruptRequested();

// Notes an interrupt and says so on standard error: the first that no
// further board is started and the boards in flight are finished first, a
// later one that they are still being finished. Async-signal-safe.
void RequestInterrupt();

// Notes an interrupt, then runs the closing action (if one is set) on the
// calling thread: the console is closing and the process ends soon.
void ConsoleClosing();

// Delivers an interrupt to this process as the operator's Ctrl+C does,
// through the platform's handler. The simulated machine's interrupt fault
// uses it.
void RaiseInterrupt();

// The action of a closing console; an empty one clears it. It runs on the
// handler's thread while the rest of the program goes on.
void SetClosingAction(std::function<void()> action);

// Forgets every interrupt (tests).
void ForgetInterrupts();

// Writes a fixed text to standard error from the handler's context
// (POSIX: write(2) from the signal handler). The platform's part.
void WriteInterruptNotice(const char* text, unsigned length);

}  // namespace tamsel
