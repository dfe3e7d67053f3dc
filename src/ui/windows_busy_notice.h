#pragma once
// The busy notice: a plain message box (OK button, no icon, no owner) on a
// thread of its own, so it stays up while the dialog's thread scans.
#include <windows.h>

#include <string>

namespace tamsel {

class Win32BusyNotice {
 public:
  // Starts the thread; a thread that cannot start leaves no notice.
  Win32BusyNotice(std::string text, std::string caption);
  // Ends the thread (see End).
  ~Win32BusyNotice();
  Win32BusyNotice(const Win32BusyNotice&) = delete;
  Win32BusyNotice& operator=(const Win32BusyNotice&) = delete;

  bool started() const { return thread_ != nullptr; }
  // Waits for the thread to return after its box was asked to close, asking
  // again while the box is still coming up; a thread that does not return
  // in time is ended by force.
  void End();

 private:
  static DWORD WINAPI Run(LPVOID self);

  std::string text_;
  std::string caption_;
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};

// Posts a close request (WM_CLOSE) to the first top-level window with this
// title, without waiting; false when there is none.
bool PostCloseToWindowTitled(const std::string& title);

}  // namespace tamsel
