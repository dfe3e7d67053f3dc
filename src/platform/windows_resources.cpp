/*
 * Looks up a resource of type "extfiles" in the running image by its numeric id, then loads and
 * locks it, and returns its bytes as a span. Any failed step, or a size of zero, gives an empty
 * span.
 */
#include "platform/windows_resources.h"

#include <windows.h>

namespace tamsel {

std::span<const uint8_t> FindCarriedResource(uint16_t id) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), "extfiles");
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return {};
  const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
  const DWORD size = SizeofResource(nullptr, found);
  if (bytes == nullptr || size == 0) return {};
  return {bytes, size};
}

}  // namespace tamsel
