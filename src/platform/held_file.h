#pragma once
// A file opened for reading and held while the object lives: on Windows
// without write or delete sharing, so nobody can change, replace or delete
// it meanwhile. POSIX has no such lock; there nothing loads a file the
// program checked this way. The bytes are read through the held handle.

#include <cstdint>
#include <string>
#include <vector>

namespace tamsel {

class HeldFile {
 public:
  // Opens and reads `path`; held() is false, and error() says why, when
  // it cannot.
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* call);

  intptr_t handle_;  // the file descriptor or HANDLE
  bool held_ = false;
  std::vector<uint8_t> bytes_;
  std::string error_;
};

}  // namespace tamsel
