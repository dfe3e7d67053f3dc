#include <windows.h>

#include "platform/system_error.h"
#include "sim/mapped_view.h"

namespace tamsel::sim {

std::unique_ptr<FlashStorage> MapFileShared(const RegularFile& file, const std::string& path,
                                            std::size_t size, std::string& error) {
  const HANDLE mapping = CreateFileMappingA(reinterpret_cast<HANDLE>(file.handle()), nullptr, PAGE_READWRITE,
                                            0, static_cast<DWORD>(size), nullptr);
  if (mapping == nullptr) {
    error = "cannot map content file " + path + ": " + SystemErrorText(LastSystemError());
    return nullptr;
  }
  void* bytes = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  const uint32_t mapError = LastSystemError();
  CloseHandle(mapping);  // the view keeps the mapping
  if (bytes == nullptr) {
    error = "cannot map content file " + path + ": " + SystemErrorText(mapError);
    return nullptr;
  }
  // The view is shared with the file: the system writes what the simulator
  // changes back to it however the process ends.
  return std::make_unique<MappedView>(static_cast<uint8_t*>(bytes), size,
                                      [](uint8_t* view, std::size_t) { UnmapViewOfFile(view); });
}

}  // namespace tamsel::sim
