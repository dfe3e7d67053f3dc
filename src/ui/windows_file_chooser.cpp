/*
 * Turns a bar-separated filter into the null-separated list that the common open dialog reads,
 * then runs that dialog with a path buffer seeded from the initial name and reports chosen,
 * cancelled or failed as a FileChoice.
 */
#include "ui/windows_file_chooser.h"

#include <commdlg.h>

#include <vector>

namespace tamsel {

std::string ToOpenFileFilter(const std::string& barSeparated) {
  std::string filter = barSeparated;
  for (char& c : filter) {
    if (c == '|') {
      c = '\0';
    }
  }
  // "||" already ends the list; a filter without it gets its two ends.
  if (filter.size() < 2 || filter.compare(filter.size() - 2, 2, std::string(2, '\0')) != 0) {
    // A filter already ending in two nulls, as "(*.*)|*.*||" does, is left as it is. For
    // "ROM|*.rom" the text becomes "ROM\0*.rom" (9 characters), and the two nulls added here make
    // 11.
    filter.append(2, '\0');
  }
  return filter;
}

FileChoice ChooseFileWithDialog(HWND owner, const std::string& title, const std::string& filter,
                                const std::string& initialName) {
  std::vector<char> path(MAX_PATH * 4, '\0');
  // Copies at most size - 1 characters, so the buffer's last character always stays a null
  // terminator.
  initialName.copy(path.data(), path.size() - 1);
  const std::string filterList = ToOpenFileFilter(filter);

  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filterList.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;

  FileChoice choice;
  if (GetOpenFileNameA(&dialog) != FALSE) {
    choice.outcome = FileChoice::Outcome::kChosen;
    choice.path = path.data();
    return choice;
  }
  const DWORD dialogError = CommDlgExtendedError();
  // A zero extended error means the operator closed the dialog; any other value means the dialog
  // itself failed.
  choice.outcome = dialogError == 0 ? FileChoice::Outcome::kCancelled : FileChoice::Outcome::kFailed;
  choice.path = dialogError == 0 ? std::string(path.data()) : std::string();
  choice.errorCode = static_cast<int>(GetLastError());
  return choice;
}

}  // namespace tamsel
