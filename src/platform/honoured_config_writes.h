#pragma once
// Test support: the configuration writes the drivers honour on one function,
// as (byte offset, width) pairs expanded from their one table
// (qorio_config_writes.h), for a function whose power-management entry is
// at `pmEntry` (0: it has none). Both driver ends' sweeps take their
// expectations from here.

#include <cstdint>
#include <set>
#include <utility>

#include "qorio_config_writes.h"

namespace tamsel {

using ConfigWrite = std::pair<uint32_t, uint32_t>;  // byte offset, width

inline std::set<ConfigWrite> HonouredConfigWrites(uint32_t pmEntry) {
  std::set<ConfigWrite> honoured;
#define TAMSEL_HONOURED_ROW(from, at, width)    \
  if ((from) == QORIO_FROM_HEADER) {            \
    honoured.insert({(at), (width)});           \
  } else if (pmEntry != 0) {                    \
    honoured.insert({pmEntry + (at), (width)}); \
  }
  QORIO_FOR_EACH_HONOURED_CONFIG_WRITE(TAMSEL_HONOURED_ROW)
#undef TAMSEL_HONOURED_ROW
  return honoured;
}

// Every write a data lane can carry: each byte offset at widths 1, 2 and 4,
// also those that would run past the dword's last lane (which are refused
// as ports).
inline std::set<ConfigWrite> EveryConfigWrite() {
  std::set<ConfigWrite> every;
  for (uint32_t offset = 0; offset < 256; ++offset) {
    for (const uint32_t width : {1u, 2u, 4u}) every.insert({offset, width});
  }
  return every;
}

}  // namespace tamsel
