/*
 * Makes the Windows path style the native one in this build.
 */
#include "platform/path_style.h"

namespace tamsel {

const PathStyle& NativePathStyle() {
  return kWindowsPathStyle;
}

}  // namespace tamsel
