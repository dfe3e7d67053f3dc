#pragma once
// One instance per machine: a lock the system releases when the holding
// process ends, however it ends (a kill included), so a crashed run never
// leaves the machine locked. The hardware platform names the lock of the
// machine it drives (HardwarePlatform::InstanceLockName).

#include <memory>
#include <string>

namespace tamsel {

// Held while the object lives.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

struct InstanceLockAttempt {
  std::unique_ptr<InstanceLock> lock;  // null when the lock was not taken
  bool heldElsewhere = false;          // another process holds it
  int error = 0;                       // otherwise, why it could not be taken
};

// Takes the named lock without waiting. On POSIX the name is a lock file's
// path (an flock on it); on Windows a named mutex's name.
InstanceLockAttempt TryLockInstance(const std::string& name);

// The real machine's lock on Windows: one instance per PC, a mutex in the
// global namespace that every session sees (another user's, a remote one).
inline constexpr const char* kWindowsMachineLockName = "Global\\TamselWin.MachineLock";

// The lock of the simulated machine kept in `directory`. On POSIX a file in
// the directory; on Windows a mutex named after the directory's full path
// (case folded, separators unified, hashed when too long), so every spelling
// of one directory names one lock.
std::string MachineDirectoryLockName(const std::string& directory);

}  // namespace tamsel
