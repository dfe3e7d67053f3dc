/*
 * Keeps a fixed table of handle slots, each with its own session, and routes open, request,
 * cleanup and close calls to the slot that a file object's context pointer names. Open takes the
 * first free slot, starts its session, records the opening process as owner and stores the slot's
 * address in the context. The later calls find the slot only by matching that stored word against
 * each slot's address and requiring the slot to be open. The owner is compared only while some
 * slot is open, so once every slot is closed any process may take the device.
 */
#include "qorio_handles.h"

#include <stddef.h>

void qorio_handles_init(struct qorio_handles* handles) {
  /* Only the flags are reset. Sessions stay untouched until an open starts one, and every other
     call depends on this having run first. */
  for (uint32_t i = 0; i < QORIO_MAX_HANDLES; ++i) handles->slots[i].open = false;
  handles->owner = 0;
}

static bool qorio_handles_any_open(const struct qorio_handles* handles) {
  for (uint32_t i = 0; i < QORIO_MAX_HANDLES; ++i) {
    if (handles->slots[i].open) return true;
  }
  return false;
}

/* The open handle a context names; NULL for any other pointer. */
static struct qorio_handle* qorio_handles_find(struct qorio_handles* handles, const void* word) {
  for (uint32_t i = 0; i < QORIO_MAX_HANDLES; ++i) {
    /* The word is compared, never dereferenced, so a stale, foreign or misaligned pointer simply
       matches nothing. For example, a slot's address plus 1 equals no slot's address. */
    if (word == &handles->slots[i] && handles->slots[i].open) return &handles->slots[i];
  }
  return NULL;
}

static enum qorio_outcome qorio_handles_lookup(struct qorio_handles* handles, void* const* context,
                                               struct qorio_handle** handle) {
  /* On this path `*handle` is not written, so callers read it only after QORIO_DONE. */
  if (context == NULL) return QORIO_NO_FILE_OBJECT;
  *handle = qorio_handles_find(handles, *context);
  return *handle != NULL ? QORIO_DONE : QORIO_NO_SESSION;
}

enum qorio_outcome qorio_handles_open(struct qorio_handles* handles, void** context, uint32_t name_length,
                                      uintptr_t process) {
  if (context == NULL) return QORIO_NO_FILE_OBJECT;
  if (name_length != 0) return QORIO_NAME_REFUSED;
  const bool any_open = qorio_handles_any_open(handles);
  /* The owner may be left over from handles already closed, which is why it counts only while a
     slot is still open. */
  if (any_open && process != handles->owner) return QORIO_OTHER_PROCESS;
  for (uint32_t i = 0; i < QORIO_MAX_HANDLES; ++i) {
    struct qorio_handle* handle = &handles->slots[i];
    if (handle->open) continue;
    /* The session is started before the slot is marked open, so no lookup can reach a slot whose
       session has not begun. */
    qorio_session_open(&handle->session);
    handle->open = true;
    /* This rewrites the owner on every open. While other slots are open the value is the same,
       because of the check above. */
    handles->owner = process;
    *context = handle;
    return QORIO_DONE;
  }
  return QORIO_TOO_MANY_HANDLES;
}

struct qorio_reply qorio_handles_dispatch(const struct qorio_backend* backend, struct qorio_handles* handles,
                                          void* const* context, uint32_t code, const uint8_t* input,
                                          uint32_t input_length, uint8_t* output, uint32_t output_length,
                                          uint32_t* debug_level) {
  struct qorio_handle* handle = NULL;
  const enum qorio_outcome found = qorio_handles_lookup(handles, context, &handle);
  *debug_level = 0;
  if (found != QORIO_DONE) {
    const struct qorio_reply refused = {found, 0};
    return refused;
  }
  const struct qorio_reply reply =
      qorio_dispatch(backend, &handle->session, code, input, input_length, output, output_length);
  *debug_level = handle->session.debug_level;
  return reply;
}

enum qorio_outcome qorio_handles_cleanup(const struct qorio_backend* backend, struct qorio_handles* handles,
                                         void* const* context) {
  struct qorio_handle* handle = NULL;
  const enum qorio_outcome found = qorio_handles_lookup(handles, context, &handle);
  /* The session is closed but the slot stays open, so the context still names it until the close. */
  if (found == QORIO_DONE) qorio_session_close(backend, &handle->session);
  return found;
}

enum qorio_outcome qorio_handles_close(const struct qorio_backend* backend, struct qorio_handles* handles,
                                       void** context) {
  struct qorio_handle* handle = NULL;
  const enum qorio_outcome found = qorio_handles_lookup(handles, context, &handle);
  if (found != QORIO_DONE) return found;
  qorio_session_close(backend, &handle->session);
  /* The slot is freed for the next open. Clearing the context makes a repeated close on it
     QORIO_NO_FILE_OBJECT's sibling, QORIO_NO_SESSION. */
  handle->open = false;
  *context = NULL;
  return QORIO_DONE;
}

void qorio_handles_close_all(const struct qorio_backend* backend, struct qorio_handles* handles) {
  for (uint32_t i = 0; i < QORIO_MAX_HANDLES; ++i) {
    if (!handles->slots[i].open) continue;
    qorio_session_close(backend, &handles->slots[i].session);
    /* The owner and the file objects' contexts are left as they are. The owner is ignored once no
       slot is open, and any old context then matches no open slot. */
    handles->slots[i].open = false;
  }
}
