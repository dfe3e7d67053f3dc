#pragma once
// The process-wide driver connection shared by the hardware operations and
// the driver service routines: the bound platform, the open device end (the
// handle; nullptr is the invalid handle), the 64-bit system flag, the
// driver file's directory, whether the fast protocol is in use, and the lock
// that keeps a configuration access (the address write and its data access)
// whole when several threads use the connection; a thread keeps its turn at
// them across its accesses. Other requests run concurrently.
//
// A thread may have a driver session of its own (ThreadDriverSession): its
// requests then go there, and its configuration accesses pair up within it.

#include <cstdint>
#include <span>
#include <string>

#include "platform/device_io_end.h"
#include "platform/hardware_platform.h"
#include "platform/turn_taking_lock.h"

namespace tamsel {

struct DriverConnection {
  HardwarePlatform* platform = nullptr;
  DeviceIoEnd* device = nullptr;
  bool system64Bit = false;
  std::string driverDirectory;
  bool fastProtocol = false;
  TurnTakingLock configAccess;
};

DriverConnection& TheDriverConnection();

// The device end of the calling thread's own session; nullptr while it has none.
DeviceIoEnd*& ThreadSessionDevice();

}  // namespace tamsel
