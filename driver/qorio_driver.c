/*
 * The QorIO kernel driver: creates the device \Device\QorIO (reachable by
 * the system and administrators only) with its link \\.\QorIO, and hands
 * every open, cleanup, close and device I/O control request to the handle
 * table (qorio_handles.c), which keeps a session per open handle and
 * answers requests through the dispatcher. Windows still open are unmapped
 * when their handle is cleaned up or closed, and at unload.
 */
#include <ntifs.h>

#include "qorio_access_list.h"
#include "qorio_driver_backend.h"
#include "qorio_handles.h"
#include "qorio_protocol.h"

/* The driver's state, in the device's extension: no pool is ever allocated.
 * The mutex serialises every request, open and close. */
struct qorio_device {
  struct qorio_backend backend;
  KMUTEX lock;
  struct qorio_handles handles;
};

/* Maps an outcome to the status the caller sees. */
static const NTSTATUS qorio_outcome_status[QORIO_OUTCOME_COUNT] = {
    [QORIO_DONE] = STATUS_SUCCESS,
    [QORIO_UNKNOWN_REQUEST] = STATUS_INVALID_DEVICE_REQUEST,
    [QORIO_BAD_LENGTH] = STATUS_INVALID_PARAMETER,
    [QORIO_PORT_REFUSED] = STATUS_ACCESS_DENIED,
    [QORIO_FUNCTION_REFUSED] = STATUS_ACCESS_DENIED,
    [QORIO_REGISTER_REFUSED] = STATUS_ACCESS_DENIED,
    [QORIO_CONFIG_FAILED] = STATUS_IO_DEVICE_ERROR,
    [QORIO_MAP_REFUSED] = STATUS_ACCESS_DENIED,
    [QORIO_NO_SUCH_WINDOW] = STATUS_INVALID_PARAMETER,
    [QORIO_PAST_WINDOW_END] = STATUS_ACCESS_DENIED,
    [QORIO_WINDOW_STALE] = STATUS_INVALID_DEVICE_STATE,
    [QORIO_OUT_OF_WINDOWS] = STATUS_INSUFFICIENT_RESOURCES,
    [QORIO_MAP_FAILED] = STATUS_INSUFFICIENT_RESOURCES,
    [QORIO_NO_FILE_OBJECT] = STATUS_INVALID_DEVICE_REQUEST,
    [QORIO_NO_SESSION] = STATUS_INVALID_HANDLE,
    [QORIO_NAME_REFUSED] = STATUS_OBJECT_NAME_NOT_FOUND,
    [QORIO_TOO_MANY_HANDLES] = STATUS_TOO_MANY_OPENED_FILES,
    [QORIO_OTHER_PROCESS] = STATUS_SHARING_VIOLATION,
};

static const char* const qorio_outcome_text[QORIO_OUTCOME_COUNT] = {
    [QORIO_DONE] = "done",
    [QORIO_UNKNOWN_REQUEST] = "unknown request",
    [QORIO_BAD_LENGTH] = "bad length",
    [QORIO_PORT_REFUSED] = "port refused",
    [QORIO_FUNCTION_REFUSED] = "function refused",
    [QORIO_REGISTER_REFUSED] = "register refused",
    [QORIO_CONFIG_FAILED] = "configuration write failed",
    [QORIO_MAP_REFUSED] = "map refused",
    [QORIO_NO_SUCH_WINDOW] = "no such window",
    [QORIO_PAST_WINDOW_END] = "past window end",
    [QORIO_WINDOW_STALE] = "window stale",
    [QORIO_OUT_OF_WINDOWS] = "out of windows",
    [QORIO_MAP_FAILED] = "map failed",
    [QORIO_NO_FILE_OBJECT] = "no file object",
    [QORIO_NO_SESSION] = "no session",
    [QORIO_NAME_REFUSED] = "name refused",
    [QORIO_TOO_MANY_HANDLES] = "too many handles",
    [QORIO_OTHER_PROCESS] = "other process",
};

/* The device's DACL (qorio_access_list.h): full access for the system and
 * administrators, nobody else. mingw-w64 has no wdmsec library, so
 * IoCreateDeviceSecure is not at hand; the device is made with
 * IoCreateDevice and this DACL is set on it before its link exists, which
 * is what IoCreateDeviceSecure would do with "D:P(A;;FA;;;SY)(A;;FA;;;BA)". */
static NTSTATUS qorio_restrict_access(PDEVICE_OBJECT device) {
  union {
    ACL acl;
    uint8_t bytes[QORIO_ACCESS_LIST_SIZE];
  } dacl;
  SECURITY_DESCRIPTOR descriptor;
  HANDLE handle;
  qorio_access_list(dacl.bytes);
  NTSTATUS status = RtlCreateSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  if (NT_SUCCESS(status)) status = RtlSetDaclSecurityDescriptor(&descriptor, TRUE, &dacl.acl, FALSE);
  if (!NT_SUCCESS(status)) return status;
  descriptor.Control |= SE_DACL_PROTECTED;
  status = ObOpenObjectByPointer(device, OBJ_KERNEL_HANDLE, NULL, WRITE_DAC, NULL, KernelMode, &handle);
  if (!NT_SUCCESS(status)) return status;
  status = ZwSetSecurityObject(handle, DACL_SECURITY_INFORMATION, &descriptor);
  ZwClose(handle);
  return status;
}

static struct qorio_device* qorio_state(PDEVICE_OBJECT device) {
  return (struct qorio_device*)device->DeviceExtension;
}

static void qorio_lock(struct qorio_device* state) {
  KeWaitForSingleObject(&state->lock, Executive, KernelMode, FALSE, NULL);
}

static void qorio_unlock(struct qorio_device* state) {
  KeReleaseMutex(&state->lock, FALSE);
}

static NTSTATUS qorio_complete(PIRP irp, enum qorio_outcome outcome, ULONG_PTR information) {
  const NTSTATUS status = qorio_outcome_status[outcome];
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

static PFILE_OBJECT qorio_file(PIRP irp) {
  return IoGetCurrentIrpStackLocation(irp)->FileObject;
}

/* The file object's word for its handle; NULL for a request that came
 * without a file object (a kernel caller's). */
static void** qorio_file_context(PIRP irp) {
  PFILE_OBJECT file = qorio_file(irp);
  return file != NULL ? &file->FsContext : NULL;
}

/* Only the device itself opens: a name after it (\\.\QorIO\x) is refused.
 * An open reaches the driver in the opening thread, so the current process
 * is the one that opens. */
static NTSTATUS NTAPI qorio_create(PDEVICE_OBJECT device, PIRP irp) {
  struct qorio_device* state = qorio_state(device);
  PFILE_OBJECT file = qorio_file(irp);
  const uint32_t name_length = file != NULL ? file->FileName.Length : 0;
  qorio_lock(state);
  const enum qorio_outcome outcome = qorio_handles_open(&state->handles, qorio_file_context(irp), name_length,
                                                        (uintptr_t)PsGetCurrentProcessId());
  qorio_unlock(state);
  return qorio_complete(irp, outcome, 0);
}

/* The last handle on the file object went: its windows are unmapped. */
static NTSTATUS NTAPI qorio_cleanup(PDEVICE_OBJECT device, PIRP irp) {
  struct qorio_device* state = qorio_state(device);
  qorio_lock(state);
  const enum qorio_outcome outcome =
      qorio_handles_cleanup(&state->backend, &state->handles, qorio_file_context(irp));
  qorio_unlock(state);
  return qorio_complete(irp, outcome, 0);
}

static NTSTATUS NTAPI qorio_close(PDEVICE_OBJECT device, PIRP irp) {
  struct qorio_device* state = qorio_state(device);
  qorio_lock(state);
  const enum qorio_outcome outcome =
      qorio_handles_close(&state->backend, &state->handles, qorio_file_context(irp));
  qorio_unlock(state);
  return qorio_complete(irp, outcome, 0);
}

/* METHOD_BUFFERED: the input and the output share the system buffer. A
 * write reports the bytes it wrote as the protocol asks, more than its empty
 * output buffer; with no output buffer the I/O manager copies nothing back. */
static NTSTATUS NTAPI qorio_device_control(PDEVICE_OBJECT device, PIRP irp) {
  struct qorio_device* state = qorio_state(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  UCHAR* buffer = irp->AssociatedIrp.SystemBuffer;
  uint32_t debug_level = 0;
  qorio_lock(state);
  const struct qorio_reply reply =
      qorio_handles_dispatch(&state->backend, &state->handles, qorio_file_context(irp), code, buffer,
                             stack->Parameters.DeviceIoControl.InputBufferLength, buffer,
                             stack->Parameters.DeviceIoControl.OutputBufferLength, &debug_level);
  qorio_unlock(state);
  if (reply.outcome != QORIO_DONE && debug_level != 0) {
    DbgPrint("QorIO: request %08lX failed: %s\n", code, qorio_outcome_text[reply.outcome]);
  }
  return qorio_complete(irp, reply.outcome, reply.bytes_returned);
}

static VOID NTAPI qorio_unload(PDRIVER_OBJECT driver) {
  UNICODE_STRING link;
  PDEVICE_OBJECT device = driver->DeviceObject;
  if (device == NULL) return;
  struct qorio_device* state = qorio_state(device);
  qorio_lock(state);
  qorio_handles_close_all(&state->backend, &state->handles);
  qorio_unlock(state);
  RtlInitUnicodeString(&link, QORIO_KERNEL_LINK_NAME);
  IoDeleteSymbolicLink(&link);
  IoDeleteDevice(device);
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  UNICODE_STRING name;
  UNICODE_STRING link;
  PDEVICE_OBJECT device;
  (void)registry_path;
  RtlInitUnicodeString(&name, QORIO_KERNEL_DEVICE_NAME);
  RtlInitUnicodeString(&link, QORIO_KERNEL_LINK_NAME);
  /* Not exclusive: the handle table admits the program's own handles and
   * refuses everybody else's. */
  NTSTATUS status = IoCreateDevice(driver, sizeof(struct qorio_device), &name, QORIO_DEVICE_TYPE,
                                   FILE_DEVICE_SECURE_OPEN, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  struct qorio_device* state = qorio_state(device);
  RtlZeroMemory(state, sizeof *state);
  qorio_driver_backend_init(&state->backend);
  qorio_handles_init(&state->handles);
  KeInitializeMutex(&state->lock, 0);
  status = qorio_restrict_access(device);
  if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(device);
    return status;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = qorio_create;
  driver->MajorFunction[IRP_MJ_CLEANUP] = qorio_cleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = qorio_close;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = qorio_device_control;
  driver->DriverUnload = qorio_unload;
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}
