#pragma once
// The files the program carries as resources of type "extfiles" in its own
// image (the Windows form of the embedded files).

#include <cstdint>
#include <span>

namespace tamsel {

// The carried driver pair's resources: the embedded files' blocks 130 and
// 131 (files/embedded_files.h), which start-up writes out as QorIo64.sys and
// QorIo.sys.
inline constexpr uint16_t kCarriedDriver64Resource = 130;
inline constexpr uint16_t kCarriedDriver32Resource = 131;

// The bytes of resource `id` of type "extfiles", or an empty span when it
// is missing (the system's last error code then says why).
std::span<const uint8_t> FindCarriedResource(uint16_t id);

}  // namespace tamsel
