#pragma once
// Win32View: the View seam realised as a Win32 dialog made from the main
// dialog's template, with a list view, a progress bar, message boxes, the
// common file-open dialog and the busy notice on a thread of its own.
// Included only by the Windows files and their tests.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "ui/view.h"

namespace tamsel {

class Win32DeviceList;
class Win32BusyNotice;

class Win32View final : public View {
 public:
  // Creates the dialog from its template, not yet shown; check window().
  // beep sounds the warning (the system's default sound when empty).
  explicit Win32View(std::function<void()> beep = {});
  ~Win32View() override;
  Win32View(const Win32View&) = delete;
  Win32View& operator=(const Win32View&) = delete;

  void SetTitle(const std::string& title) override;
  void Hide() override;
  void Beep() override;

  void SetChecked(ControlId id, bool checked) override;
  bool IsChecked(ControlId id) const override;
  void SetEnabled(ControlId id, bool enabled) override;
  bool IsEnabled(ControlId id) const override;
  void SetEditText(const std::string& text) override;
  std::string EditText() const override;

  void AttachList(const CListCtrlEx& list) override;
  void RefreshList() override;

  void SetProgressRange(int low, int high) override;
  void SetProgressColor(Rgb color) override;
  void SetProgressPosition(int position) override;

  void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  FileChoice ChooseFile(const std::string& title, const std::string& filter,
                        const std::string& startDirectory) override;

  void ShowAboutBox() override;
  void ShowBusyNotice(const std::string& text, const std::string& caption) override;
  bool CloseWindowByTitle(const std::string& title) override;

  void PumpMessages() override;

  int RunModal(DialogEvents& events) override;
  void EndDialog(int result) override;
  bool IsInteractive() const override { return true; }

  // Shows the window without entering the dialog loop (tests, pictures).
  void ShowWindow(DialogEvents& events);
  HWND window() const { return dialog_; }
  HWND Control(ControlId id) const;

  // Result of RunModal when the window went away without EndDialog.
  static constexpr int kClosedResult = 2;
  static constexpr UINT_PTR kIdleTimer = 1;

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  void SetIconsAndWindowMenu();
  HWND Owner() const;

  std::function<void()> beep_;
  HWND dialog_ = nullptr;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::unique_ptr<Win32DeviceList> deviceList_;
  std::unique_ptr<Win32BusyNotice> notice_;
  DialogEvents* events_ = nullptr;
  std::optional<int> result_;
};

}  // namespace tamsel
