/*
 * The configuration writes both driver ends honour, written once for the
 * kernel driver (C) and the program's Linux end (C++): one table of the
 * bytes the program writes on a supported controller, and the bounded walk
 * of a function's capability list that finds where a row counts from.
 * Every other configuration write is refused.
 */
#ifndef QORIO_CONFIG_WRITES_H
#define QORIO_CONFIG_WRITES_H

#include <stdbool.h>
#include <stdint.h>

/* The capability list: its pointer at 0x34, then entry by entry (id, next
 * pointer) until the wanted id, an id of 0 or a pointer of 0. Pointers are
 * 8-bit and wrap within the byte. At most 48 entries are followed, as
 * operating systems do: a function that stopped answering (every byte 0xFF)
 * or a list that loops would otherwise be walked for ever. */
#define QORIO_CAPABILITY_POINTER 0x34u
#define QORIO_CAPABILITY_WALK_LIMIT 48
#define QORIO_PM_CAPABILITY_ID 0x01u
#define QORIO_MSIX_CAPABILITY_ID 0x11u

/* Where a row's offset counts from. */
#define QORIO_FROM_HEADER 0u        /* the configuration header */
#define QORIO_FROM_PM_CAPABILITY 1u /* the power-management capability's entry */

/* The honoured writes as X(from, offset, width), on a supported controller
 * whose header type is 0: the command register's low byte (memory space and
 * bus master on after a return to D0), and the power-management control and
 * status register's low byte (the power state). */
#define QORIO_FOR_EACH_HONOURED_CONFIG_WRITE(X) \
  X(QORIO_FROM_HEADER, 0x04u, 1u)               \
  X(QORIO_FROM_PM_CAPABILITY, 0x04u, 1u)

/* Reads the configuration byte at `offset` of the function `context` names. */
typedef uint8_t (*qorio_config_reader)(void* context, uint8_t offset);

enum qorio_capability_outcome { QORIO_CAPABILITY_FOUND, QORIO_CAPABILITY_ABSENT, QORIO_CAPABILITY_ENDLESS };

struct qorio_capability_search {
  enum qorio_capability_outcome outcome;
  uint8_t offset; /* of the entry, when found */
};

static inline struct qorio_capability_search qorio_find_capability(uint8_t id, qorio_config_reader read,
                                                                   void* context) {
  struct qorio_capability_search search = {QORIO_CAPABILITY_ABSENT, 0};
  uint8_t pointer = read(context, QORIO_CAPABILITY_POINTER);
  for (int step = 0; pointer != 0; ++step) {
    if (step == QORIO_CAPABILITY_WALK_LIMIT) {
      search.outcome = QORIO_CAPABILITY_ENDLESS;
      return search;
    }
    const uint8_t found = read(context, pointer);
    if (found == 0) return search;
    if (found == id) {
      search.outcome = QORIO_CAPABILITY_FOUND;
      search.offset = pointer;
      return search;
    }
    pointer = read(context, (uint8_t)(pointer + 1u));
  }
  return search;
}

/* Where a row counts from on the function; 0x100, which no byte offset
 * reaches, when the function has no such place. */
static inline uint32_t qorio_config_write_base(uint32_t from, qorio_config_reader read, void* context) {
  if (from == QORIO_FROM_HEADER) return 0;
  const struct qorio_capability_search pm = qorio_find_capability(QORIO_PM_CAPABILITY_ID, read, context);
  return pm.outcome == QORIO_CAPABILITY_FOUND ? pm.offset : 0x100u;
}

/* True when a write of `width` bytes at byte `offset` of the function is a
 * row of the table; `read` serves the capability walk. */
static inline bool qorio_config_write_honoured(uint32_t offset, uint32_t width, qorio_config_reader read,
                                               void* context) {
#define QORIO_MATCH_HONOURED(from, at, size)                             \
  if (width == (size) && offset >= (at) &&                               \
      offset - (at) == qorio_config_write_base((from), read, context)) { \
    return true;                                                         \
  }
  QORIO_FOR_EACH_HONOURED_CONFIG_WRITE(QORIO_MATCH_HONOURED)
#undef QORIO_MATCH_HONOURED
  return false;
}

#endif /* QORIO_CONFIG_WRITES_H */
