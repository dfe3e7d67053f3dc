/*
 * Gives the calling thread its own open handle on the driver's device, kept in the thread's
 * session slot while the object lives so that thread's hardware operations go through it. The
 * destructor empties that slot before closing the handle.
 */
#include "hw/thread_driver_session.h"

#include "hw/driver_connection.h"
#include "platform/qorio_requests.h"
#include "platform/trace.h"

namespace tamsel {

ThreadDriverSession::ThreadDriverSession() {
  DriverConnection& connection = TheDriverConnection();
  // Nothing is opened when the fast protocol is off, when the connection has no device or
  // platform, or when the thread already holds a session. A nested session then leaves the outer
  // handle in place and reports Own() as false.
  if (!connection.fastProtocol || connection.device == nullptr || connection.platform == nullptr ||
      ThreadSessionDevice() != nullptr) {
    return;
  }
  DriverServiceControl& services = connection.platform->Services();
  device_ = services.OpenDevice(qorio::kDevicePath);
  if (device_ == nullptr) {
    TRACE_ERR("ThreadDriverSession",
              "the driver opened no session of the thread's own; its requests take turns");
    return;
  }
  ThreadSessionDevice() = device_;
}

ThreadDriverSession::~ThreadDriverSession() {
  if (device_ == nullptr) return;
  // The slot is emptied before the close, so no operation on this thread can pick up a handle that
  // is being closed.
  ThreadSessionDevice() = nullptr;
  DriverConnection& connection = TheDriverConnection();
  if (connection.platform != nullptr) connection.platform->Services().CloseDevice(device_);
}

}  // namespace tamsel
