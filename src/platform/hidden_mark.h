#pragma once
// The hidden mark of a file. On Windows the file's attributes gain "hidden"
// (a hidden file is then refused by a plain create that would replace it);
// Linux has no such mark, so there only the file's presence is checked.

#include <string>

namespace tamsel {

// Adds the hidden mark when missing. False when the file's attributes
// cannot be read (the file is not there).
bool MarkHidden(const std::string& path);

}  // namespace tamsel
