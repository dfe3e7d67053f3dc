#pragma once
// The console control routine of Windows (SetConsoleCtrlHandler): Ctrl+C and
// Ctrl+Break note an interrupt; a closing console, a log-off or a shut-down
// also runs the closing action (platform/interrupt_request.h). TRUE for
// every event it handles.

#include <windows.h>

namespace tamsel {

BOOL WINAPI OnConsoleControl(DWORD event);

}  // namespace tamsel
