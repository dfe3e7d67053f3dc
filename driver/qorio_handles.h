/*
 * The device's open handles: at most 17 at a time (one for each worker of a
 * full parallel run and the program's own), all from the one process that
 * opened the first while any is open, each with a session of its own. A
 * file object keeps the driver's word for its handle in a context pointer
 * (FsContext); every request reaches its session only through that word.
 * Plain C without the system's headers, so the host's tests run it.
 */
#ifndef QORIO_HANDLES_H
#define QORIO_HANDLES_H

#include <stdbool.h>
#include <stdint.h>

#include "qorio_backend.h"
#include "qorio_dispatch.h"
#include "qorio_outcome.h"

#define QORIO_MAX_HANDLES 17u

struct qorio_handle {
  bool open;
  struct qorio_session session;
};

struct qorio_handles {
  struct qorio_handle slots[QORIO_MAX_HANDLES];
  uintptr_t owner; /* the process every open handle belongs to, while one is open */
};

void qorio_handles_init(struct qorio_handles* handles);

/* An open of the device by `process`, naming `name_length` bytes after the
 * device's name. `context` is the file object's context pointer, or NULL
 * when the request came without a file object; on QORIO_DONE it names the
 * new handle. */
enum qorio_outcome qorio_handles_open(struct qorio_handles* handles, void** context, uint32_t name_length,
                                      uintptr_t process);

/* Answers one device I/O control request on the handle `context` names
 * (NULL: no file object); `debug_level` receives the handle's level, 0 when
 * there is no handle. */
struct qorio_reply qorio_handles_dispatch(const struct qorio_backend* backend, struct qorio_handles* handles,
                                          void* const* context, uint32_t code, const uint8_t* input,
                                          uint32_t input_length, uint8_t* output, uint32_t output_length,
                                          uint32_t* debug_level);

/* The last user handle on the file object went: its windows are unmapped. */
enum qorio_outcome qorio_handles_cleanup(const struct qorio_backend* backend, struct qorio_handles* handles,
                                         void* const* context);

/* The file object goes: its windows are unmapped and its slot is free. */
enum qorio_outcome qorio_handles_close(const struct qorio_backend* backend, struct qorio_handles* handles,
                                       void** context);

/* The driver unloads: every handle is closed. */
void qorio_handles_close_all(const struct qorio_backend* backend, struct qorio_handles* handles);

#endif /* QORIO_HANDLES_H */
