#pragma once
// Chooses the view the program runs with: a window when a display is at hand
// and the window is not silenced, otherwise the headless view.

#include <memory>
#include <string>
#include <vector>

#include "ui/view.h"

namespace tamsel {

// True when the program shows a window: a display is there, and the run is
// not silent or the usage is asked for (/? shows its box before /S is read).
bool WantsWindowedView(bool displayAvailable, const std::vector<std::string>& arguments);

// True when an operator can see the program's windows: on Linux an X11 or
// Wayland display named in the environment (posix_display.cpp), on Windows
// a visible window station, not a service's (windows_display.cpp).
bool DisplayAvailable();

// The windowed view, or nullptr when none is built in or it cannot open its
// display. On Windows it is the Win32 view's MakeWin32View() (declared in
// ui/windows_view.h); built with TAMSEL_HAVE_FLTK, the FLTK view's
// MakeFltkView() (declared in ui/fltk_view.h).
std::unique_ptr<View> MakeWindowedView();

// The windowed view when WantsWindowedView and the window opens; the
// headless view otherwise, which also keeps its message boxes in history.log
// where nothing reads standard error.
std::unique_ptr<View> MakeView(const std::vector<std::string>& arguments);

}  // namespace tamsel
