#pragma once
// The Win32 view of the main dialog. No Windows type appears here.

#include <memory>

#include "ui/view.h"

namespace tamsel {

// The windowed view on the session's desktop; nullptr when the dialog
// cannot be created from its template.
std::unique_ptr<View> MakeWin32View();

}  // namespace tamsel
