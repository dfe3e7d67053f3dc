#include "ui/windows_busy_notice.h"

#include <utility>

namespace tamsel {

namespace {

// How long the end waits for the box to close before it ends the thread.
constexpr DWORD kEndWaitMilliseconds = 5000;
constexpr DWORD kRetryMilliseconds = 50;

BOOL CALLBACK PostClose(HWND window, LPARAM /*unused*/) {
  PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

bool PostCloseToWindowTitled(const std::string& title) {
  HWND window = FindWindowA(nullptr, title.c_str());
  if (window == nullptr) {
    return false;
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
  return true;
}

Win32BusyNotice::Win32BusyNotice(std::string text, std::string caption)
    : text_(std::move(text)), caption_(std::move(caption)) {
  thread_ = CreateThread(nullptr, 0, &Win32BusyNotice::Run, this, 0, &threadId_);
}

Win32BusyNotice::~Win32BusyNotice() {
  End();
}

DWORD WINAPI Win32BusyNotice::Run(LPVOID self) {
  const auto* notice = static_cast<const Win32BusyNotice*>(self);
  MessageBoxA(nullptr, notice->text_.c_str(), notice->caption_.c_str(), MB_OK);
  return 0;
}

void Win32BusyNotice::End() {
  if (thread_ == nullptr) {
    return;
  }
  // A box that is still coming up has no window yet: ask the thread's own
  // windows again until it closes. Ending a thread inside a window call by force can leave the
  // window system's locks held, so that is the last resort only.
  for (DWORD waited = 0; waited < kEndWaitMilliseconds; waited += kRetryMilliseconds) {
    if (WaitForSingleObject(thread_, kRetryMilliseconds) == WAIT_OBJECT_0) {
      break;
    }
    EnumThreadWindows(threadId_, &PostClose, 0);
  }
  if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) {
    TerminateThread(thread_, STILL_ACTIVE);
  }
  CloseHandle(thread_);
  thread_ = nullptr;
}

}  // namespace tamsel
