#pragma once
// The common file-open dialog behind the view's ChooseFile.
#include <windows.h>

#include <string>

#include "ui/view.h"

namespace tamsel {

// "(*.*)|*.*||" to the dialog's form: the same entries, each part ended by
// a null character, the list by a second one.
std::string ToOpenFileFilter(const std::string& barSeparated);

// Opens the dialog owned by the window, with the filter, the initial file
// name (a folder and a pattern, so it opens there), the read-only box hidden
// and a question before overwriting.
FileChoice ChooseFileWithDialog(HWND owner, const std::string& title, const std::string& filter,
                                const std::string& initialName);

}  // namespace tamsel
