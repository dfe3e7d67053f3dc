#pragma once
// The configuration bytes of a PCI function that the program writes, and the
// walk of the function's capability list (the drivers' own, see
// qorio_config_writes.h): from the pointer at 0x34, entry by entry, for at
// most 48 entries. Shared by the power-state check of the SPI window and the
// Linux driver, which honours configuration writes only where that check
// writes.

#include <cstdint>

#include "qorio_config_writes.h"

namespace tamsel {

inline constexpr uint8_t kPciCommandOffset = 0x04;  // command register, low byte
inline constexpr uint8_t kPowerManagementCapabilityId = QORIO_PM_CAPABILITY_ID;
inline constexpr uint8_t kPowerManagementControlOffset = 4;  // of the entry: control/status, low byte

struct CapabilitySearch {
  enum class Outcome { kFound, kAbsent, kEndless };
  Outcome outcome = Outcome::kAbsent;
  uint8_t offset = 0;  // of the entry, when found
};

// readConfig(offset) -> the configuration byte at offset.
template <typename ReadConfig>
CapabilitySearch FindPciCapability(uint8_t id, ReadConfig readConfig) {
  const qorio_capability_search search = qorio_find_capability(
      id,
      [](void* context, uint8_t offset) -> uint8_t { return (*static_cast<ReadConfig*>(context))(offset); },
      &readConfig);
  switch (search.outcome) {
    case QORIO_CAPABILITY_FOUND:
      return {CapabilitySearch::Outcome::kFound, search.offset};
    case QORIO_CAPABILITY_ENDLESS:
      return {CapabilitySearch::Outcome::kEndless, 0};
    case QORIO_CAPABILITY_ABSENT:
      break;
  }
  return {};
}

}  // namespace tamsel
