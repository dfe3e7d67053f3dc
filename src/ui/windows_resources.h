#pragma once
// The numbers of the operator windows' resources in TamselWin.exe's resource
// script (resources/windows/tamselwin.rc.in) and of the window menu's item.

namespace tamsel {

inline constexpr int kAboutDialogResource = 100;
inline constexpr int kAboutItemString = 101;
inline constexpr int kMainDialogResource = 102;
inline constexpr int kAppIconResource = 128;
// The window menu's About command (system commands keep their low four bits clear).
inline constexpr unsigned kAboutCommand = 0x0010;

}  // namespace tamsel
