#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/instance_lock.h"

namespace tamsel {

namespace {

// A named mutex owned by the thread that took it. The system drops the
// ownership with the process, however it ends; a mutex whose owner died is
// then "abandoned", and the next taker gets it.
class MutexLock final : public InstanceLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  HANDLE mutex_;
};

constexpr const char* kMachineLockPrefix = "Global\\TamselWin.Machine.";
// Kernel object names stay within MAX_PATH; longer paths are hashed.
constexpr std::size_t kMaxNamedPath = 200;

// The full path of a directory, or the path as given when it has none.
std::string FullPath(const std::string& path) {
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return path;
  }
  std::vector<char> full(needed);
  const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  return length > 0 && length < needed ? std::string(full.data(), length) : path;
}

// The path as one spelling: lower case, "/" for every separator (a mutex
// name holds no backslash past its namespace), no separator at the end.
std::string Normalised(const std::string& fullPath) {
  std::string text = fullPath;
  if (!text.empty()) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  }
  for (char& c : text) {
    if (c == '\\') {
      c = '/';
    }
  }
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

// FNV-1a, 64 bits: a stable short stand-in for a long path.
std::string Hashed(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "#%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace

InstanceLockAttempt TryLockInstance(const std::string& name) {
  InstanceLockAttempt attempt;
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    attempt.error = static_cast<int>(GetLastError());
    return attempt;
  }
  // Whether the mutex is new or another process has it open, it is taken
  // only when nobody owns it: free, or left by an owner that died.
  const DWORD taken = WaitForSingleObject(mutex, 0);
  if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
    attempt.lock = std::make_unique<MutexLock>(mutex);
    return attempt;
  }
  attempt.heldElsewhere = taken == WAIT_TIMEOUT;
  attempt.error = static_cast<int>(taken == WAIT_TIMEOUT ? ERROR_ALREADY_EXISTS : GetLastError());
  CloseHandle(mutex);
  return attempt;
}

std::string MachineDirectoryLockName(const std::string& directory) {
  const std::string path = Normalised(FullPath(directory));
  return kMachineLockPrefix + (path.size() <= kMaxNamedPath ? path : Hashed(path));
}

}  // namespace tamsel
