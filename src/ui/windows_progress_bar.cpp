/*
 * Sends the progress bar control its range, colour and position messages, and switches its visual
 * theme off so that the colour set here is the one drawn.
 */
#include "ui/windows_progress_bar.h"

#include <commctrl.h>
#include <uxtheme.h>

namespace tamsel {

void UseClassicProgressBar(HWND bar) {
  SetWindowTheme(bar, L"", L"");
  if (GetWindowTheme(bar) != nullptr) {
    SetWindowTheme(bar, L" ", L" ");
  }
}

void SetProgressBarRange(HWND bar, int low, int high) {
  // The 32-bit range message, so low and high are not held to 16 bits.
  SendMessageW(bar, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void SetProgressBarColor(HWND bar, Rgb color) {
  SendMessageW(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(RGB(color.red, color.green, color.blue)));
}

void SetProgressBarPosition(HWND bar, int position) {
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

}  // namespace tamsel
