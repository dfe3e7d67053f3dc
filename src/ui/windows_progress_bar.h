#pragma once
// The progress bar control: its visual theme switched off so that the bar
// colour the dialog sets is the one drawn.
#include <windows.h>

#include "ui/view.h"

namespace tamsel {

// Turns the theme off (the empty names where Windows takes them, blanks
// where only those work, as under wine).
void UseClassicProgressBar(HWND bar);

void SetProgressBarRange(HWND bar, int low, int high);
void SetProgressBarColor(HWND bar, Rgb color);
void SetProgressBarPosition(HWND bar, int position);

}  // namespace tamsel
