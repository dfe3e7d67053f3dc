/*
 * Reads a service's configuration and current state through the service control manager, so tests
 * can compare them with what was asked for. The config query runs twice: first with no buffer to
 * learn the size, then into a buffer of that size. found is set only when both the config query
 * and the status query succeed.
 */
#pragma once
// Test support on Windows: what the service control manager holds of a
// service, read the way an administrator's tools read it.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamsel {

struct ServiceConfig {
  DWORD type = 0;
  DWORD start = 0;
  DWORD errorControl = 0;
  std::string binaryPath;
  std::string displayName;
  bool found = false;
  DWORD state = 0;  // SERVICE_RUNNING, SERVICE_STOPPED, ...
};

// A missing service, or any failed query, leaves every field at its default with found false.
inline ServiceConfig QueryServiceConfigOf(const std::string& name) {
  ServiceConfig config;
  const SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  const SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
  if (service != nullptr) {
    DWORD needed = 0;
    // This first call fails by design and only fills needed.
    QueryServiceConfigA(service, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    auto* query = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    SERVICE_STATUS status{};
    if (QueryServiceConfigA(service, query, needed, &needed) != 0 &&
        QueryServiceStatus(service, &status) != 0) {
      // The strings are copied out of buffer, which the query's pointers point into, before buffer
      // is freed at the end of the block.
      config = {query->dwServiceType,    query->dwStartType,   query->dwErrorControl,
                query->lpBinaryPathName, query->lpDisplayName, true,
                status.dwCurrentState};
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return config;
}

}  // namespace tamsel
