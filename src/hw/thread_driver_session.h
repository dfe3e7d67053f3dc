#pragma once
// A driver session of the calling thread's own: one more open of the
// driver's device, as each worker of a parallel run has under the fast
// protocol. While it lives, the hardware operations the thread makes go
// through it, and its configuration accesses pair up within it (each session
// has its own configuration-address latch), so the thread takes no turn at
// the shared connection. Without the fast protocol, or when the driver takes
// no more handles, the thread keeps using the program's connection in turns
// (the refusal is traced). Made and ended on the thread it serves, while the
// driver stays loaded.

namespace tamsel {

class DeviceIoEnd;

class ThreadDriverSession {
 public:
  ThreadDriverSession();
  ~ThreadDriverSession();
  ThreadDriverSession(const ThreadDriverSession&) = delete;
  ThreadDriverSession& operator=(const ThreadDriverSession&) = delete;

  // True when the thread works through a session of its own.
  bool Own() const { return device_ != nullptr; }

 private:
  DeviceIoEnd* device_ = nullptr;
};

}  // namespace tamsel
