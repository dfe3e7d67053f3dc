/*
 * Adds the hidden attribute to a file and keeps its other attributes; false only when its
 * attributes cannot be read.
 */
#include <windows.h>

#include "platform/hidden_mark.h"

namespace tamsel {

bool MarkHidden(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
    SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
  }
  return true;
}

}  // namespace tamsel
