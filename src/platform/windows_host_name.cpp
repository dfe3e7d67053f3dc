/*
 * Returns the computer's name from GetComputerNameA, or an empty string when that call fails.
 */
#include <windows.h>

#include <array>

#include "platform/host_name.h"

namespace tamsel {

std::string HostName() {
  std::array<char, MAX_COMPUTERNAME_LENGTH + 1> name{};
  DWORD length = static_cast<DWORD>(name.size());
  if (!GetComputerNameA(name.data(), &length)) {
    return {};
  }
  return std::string(name.data(), length);
}

}  // namespace tamsel
