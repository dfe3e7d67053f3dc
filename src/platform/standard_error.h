#pragma once
// Whether the process's standard error reaches anything. A Windows program
// without a console of its own (TamselWin.exe started from Explorer or a
// script with /S) has none unless it was redirected; what it writes there is
// lost.

namespace tamsel {

// True when standard error is open on something (a console, a file, a pipe,
// the null device).
bool StandardErrorConnected();

}  // namespace tamsel
