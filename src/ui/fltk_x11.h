#pragma once
// The few things the FLTK view needs straight from the X server. No X
// header is included here: Xlib's macros (None, Status, Bool) stay inside
// fltk_x11.cpp.

#include <cstdint>
#include <vector>

class Fl_Window;

namespace tamsel {

// Opens the X display (DISPLAY) for FLTK, once: the probe is the connection
// the program keeps, so a server that refuses a second client cannot end it
// (FLTK's own opening ends the process when it fails). A connection lost
// later marks the display lost instead of ending the process. False when no
// display can be opened.
bool OpenXDisplayForFltk();

// True once the connection to the X server was lost: from then on nothing
// is shown and no loop waits on the display.
bool XDisplayLost();

// Asks the window manager to keep a shown window above all others.
void KeepAboveOthers(Fl_Window& window);

// Places a window that is not yet shown in the middle of the screen's work area.
void CentreOnScreen(Fl_Window& window);

// Waits a bounded time until a shown window is mapped and exposed, then draws
// it, so a window shown before long work without message pumping appears whole.
void WaitUntilDrawn(Fl_Window& window);

// The screen's pixels in a rectangle (root coordinates), row by row, three
// bytes (red, green, blue) each; empty when the server cannot give them.
std::vector<uint8_t> ReadScreenRgb(int rootX, int rootY, int width, int height);

}  // namespace tamsel
