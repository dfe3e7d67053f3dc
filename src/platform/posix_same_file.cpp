#include <filesystem>
#include <system_error>

#include "platform/same_file.h"

namespace tamsel {

namespace fs = std::filesystem;

bool PathsNameOneFile(const std::string& first, const std::string& second) {
  std::error_code code;
  if (fs::equivalent(fs::path(first), fs::path(second), code) && !code) {
    return true;  // both exist and are one file, however they are spelled or linked
  }
  std::error_code firstCode;
  std::error_code secondCode;
  const fs::path firstResolved = fs::weakly_canonical(fs::absolute(fs::path(first), firstCode), firstCode);
  const fs::path secondResolved =
      fs::weakly_canonical(fs::absolute(fs::path(second), secondCode), secondCode);
  return !firstCode && !secondCode && firstResolved == secondResolved;
}

}  // namespace tamsel
