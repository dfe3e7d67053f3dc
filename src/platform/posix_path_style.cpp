/*
 * On POSIX systems the native path style is the POSIX style.
 */
#include "platform/path_style.h"

namespace tamsel {

const PathStyle& NativePathStyle() {
  return kPosixPathStyle;
}

}  // namespace tamsel
