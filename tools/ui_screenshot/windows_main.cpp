// The Win32 counterpart of the README's picture tool: a simulated machine
// with two controllers, the second of which cannot be programmed, is given
// one production run in the Win32 view, and the window is shown as the run
// left it. The picture is taken from outside (scripts/make-windows-screenshot.sh):
// the tool writes the window's place on the screen ("x y width height") to
// the first file and keeps the window up until the second file exists.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/built_in_files.h"
#include "hw/hardware_operations.h"
#include "ui/tamsel_dlg.h"
#include "ui/windows_toolkit_view.h"
#include "ui_screenshot/failing_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kLongestWaitMilliseconds = 120000;

void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

int ShowAfterRun(const fs::path& placeFile, const fs::path& doneFile) {
  tamsel::Win32View view([] {});
  if (view.window() == nullptr) {
    std::fprintf(stderr, "the dialog cannot be created\n");
    return 1;
  }
  tamsel::CTamselDlg dialog(view);
  dialog.state().carriedFiles = tamsel::BuiltInEmbeddedFiles();
  dialog.state().carriedImage = tamsel::BuiltInImageKind();
  dialog.DoModal({});  // the automatic run over both controllers
  // The run ended the dialog; show the window as the run left it.
  view.ShowWindow(dialog);
  PumpFor(1500);
  RECT place{};
  GetWindowRect(view.window(), &place);
  std::ofstream(placeFile) << place.left << ' ' << place.top << ' ' << (place.right - place.left) << ' '
                           << (place.bottom - place.top) << '\n';
  const DWORD start = GetTickCount();
  while (!fs::exists(doneFile) && GetTickCount() - start < kLongestWaitMilliseconds) {
    PumpFor(100);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PLACE_FILE DONE_FILE\n", argv[0]);
    return 1;
  }
  const fs::path placeFile = fs::absolute(argv[1]);
  const fs::path doneFile = fs::absolute(argv[2]);
  const fs::path root = fs::temp_directory_path() / ("tamsel_screenshot_" + std::to_string(GetTickCount()));
  const auto platform = tamsel::screenshot::SetUpFailingMachine(root);
  if (!platform) {
    return 1;
  }
  tamsel::BindHardwarePlatform(platform.get());
  const int status = ShowAfterRun(placeFile, doneFile);
  tamsel::BindHardwarePlatform(nullptr);
  fs::current_path(root.parent_path());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
