#pragma once
// The files the program carries as resources of type "extfiles" in its own
// image (the Windows form of the embedded files).

#include <cstdint>
#include <span>

namespace tamsel {

// The bytes of resource `id` of type "extfiles", or an empty span when it
// is missing (the system's last error code then says why).
std::span<const uint8_t> FindCarriedResource(uint16_t id);

}  // namespace tamsel
