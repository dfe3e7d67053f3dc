#include <windows.h>

#include <vector>

#include "platform/system_error.h"
#include "sim/mapped_content_file.h"
#include "sim/mapped_view.h"

namespace tamsel::sim {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

std::string Reason() {
  return SystemErrorText(LastSystemError());
}

bool FillErased(HANDLE file, std::size_t from, std::size_t to) {
  const std::vector<uint8_t> erased(std::size_t{64} * 1024, 0xFF);
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(from);
  if (SetFilePointerEx(file, position, nullptr, FILE_BEGIN) == 0) return false;
  while (from < to) {
    const auto chunk = static_cast<DWORD>(std::min(erased.size(), to - from));
    DWORD written = 0;
    if (WriteFile(file, erased.data(), chunk, &written, nullptr) == 0 || written == 0) return false;
    from += written;
  }
  return true;
}

}  // namespace

std::unique_ptr<FlashStorage> MapContentFile(const std::string& path, std::size_t size, std::string& error) {
  const Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    error = "cannot open content file " + path + ": " + Reason();
    return nullptr;
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    error = "content file " + path + " is not a regular file";
    return nullptr;
  }
  LARGE_INTEGER existingSize{};
  if (GetFileSizeEx(file.get(), &existingSize) == 0) {
    error = "cannot read the size of content file " + path + ": " + Reason();
    return nullptr;
  }
  const auto existing = static_cast<std::size_t>(existingSize.QuadPart);
  if (existing > size) {
    error = ContentFileTooLarge(path, existing, size);
    return nullptr;
  }
  if (existing < size && !FillErased(file.get(), existing, size)) {
    error = "cannot extend content file " + path + ": " + Reason();
    return nullptr;
  }
  const Handle mapping(
      CreateFileMappingA(file.get(), nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr));
  if (!mapping.valid()) {
    error = "cannot map content file " + path + ": " + Reason();
    return nullptr;
  }
  void* bytes = MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (bytes == nullptr) {
    error = "cannot map content file " + path + ": " + Reason();
    return nullptr;
  }
  // The view is shared with the file: the system writes what the simulator
  // changes back to it however the process ends.
  return std::make_unique<MappedView>(static_cast<uint8_t*>(bytes), size,
                                      [](uint8_t* view, std::size_t) { UnmapViewOfFile(view); });
}

}  // namespace tamsel::sim
