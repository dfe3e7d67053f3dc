/*
 * Builds the main dialog as a modeless Win32 dialog from its template and runs its own message
 * loop for RunModal. DialogProc finds the view through the pointer stored at WM_INITDIALOG and
 * passes each message to OnMessage. OnMessage turns commands, the list's custom draw, the window
 * menu's About item, the close box and the idle timer into calls on the DialogEvents listener.
 * Controls are looked up by id on each call, and the device list and busy notice are owned helper
 * objects. ShowWindow sets the listener and RunModal clears it on return; EndDialog only records
 * the result and wakes the loop.
 */
#include "ui/windows_toolkit_view.h"

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/windows_busy_notice.h"
#include "ui/windows_device_list.h"
#include "ui/windows_file_chooser.h"
#include "ui/windows_progress_bar.h"
#include "ui/windows_resources.h"
#include "ui/windows_view.h"

namespace tamsel {

namespace {

// Registers the list view, progress and standard control classes; the constructor ignores the
// result.
bool RegisterCommonControls() {
  INITCOMMONCONTROLSEX classes{};
  classes.dwSize = sizeof(classes);
  classes.dwICC = ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
  return InitCommonControlsEx(&classes) != FALSE;
}

// kNone, and any value the switch does not name, give 0: no icon flag.
UINT MessageBoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kExclamation:
      return MB_ICONEXCLAMATION;
    case MessageIcon::kInformation:
      return MB_ICONINFORMATION;
    case MessageIcon::kNone:
      break;
  }
  return 0;
}

// The icon is sized by the two system metrics and owned by the caller; the destructor destroys
// both.
HICON LoadAppIcon(int systemMetricX, int systemMetricY) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource),
                                       IMAGE_ICON, GetSystemMetrics(systemMetricX),
                                       GetSystemMetrics(systemMetricY), 0));
}

INT_PTR CALLBACK AboutProc(HWND about, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  // TRUE lets the dialog manager give the default control the focus.
  if (message == WM_INITDIALOG) {
    return TRUE;
  }
  // OK and Cancel (Esc and the close box arrive as IDCANCEL) end the modal box with that id.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    ::EndDialog(about, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

std::unique_ptr<View> MakeWin32View() {
  auto view = std::make_unique<Win32View>();
  // A view whose template failed is never handed out.
  if (view->window() == nullptr) {
    return nullptr;
  }
  return view;
}

Win32View::Win32View(std::function<void()> beep) : beep_(std::move(beep)) {
  // Runs before the dialog is created, so that the template's list view and progress bar classes
  // exist.
  RegisterCommonControls();
  // Unicode windows, so the templates' Chinese texts keep their characters
  // whatever the system's code page.
  dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainDialogResource), nullptr,
                               &Win32View::DialogProc, reinterpret_cast<LPARAM>(this));
  // Without a dialog, deviceList_ stays null and no icons are loaded.
  if (dialog_ == nullptr) {
    return;
  }
  deviceList_ = std::make_unique<Win32DeviceList>(Control(ControlId::kDeviceList));
  UseClassicProgressBar(Control(ControlId::kProgress));
  SetIconsAndWindowMenu();
}

Win32View::~Win32View() {
  // Ends the notice's thread, which may wait up to End's limit, before the dialog window goes.
  notice_.reset();
  if (dialog_ != nullptr) {
    DestroyWindow(dialog_);
  }
  for (HICON icon : {largeIcon_, smallIcon_}) {
    if (icon != nullptr) {
      DestroyIcon(icon);
    }
  }
}

void Win32View::SetIconsAndWindowMenu() {
  largeIcon_ = LoadAppIcon(SM_CXICON, SM_CYICON);
  smallIcon_ = LoadAppIcon(SM_CXSMICON, SM_CYSMICON);
  SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
  SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  // 256 wide characters; LoadStringW returns 0 when the string is missing.
  std::vector<wchar_t> item(256, L'\0');
  const int length =
      LoadStringW(GetModuleHandleW(nullptr), kAboutItemString, item.data(), static_cast<int>(item.size()));
  HMENU menu = GetSystemMenu(dialog_, FALSE);
  // The separator and the item are added together or not at all.
  if (menu != nullptr && length > 0) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutCommand, item.data());
  }
}

HWND Win32View::Control(ControlId id) const {
  return GetDlgItem(dialog_, static_cast<int>(id));
}

HWND Win32View::Owner() const {
  // Message boxes are owned by the dialog only while it is visible.
  return IsWindowVisible(dialog_) != FALSE ? dialog_ : nullptr;
}

INT_PTR CALLBACK Win32View::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // lParam is the this pointer passed to CreateDialogParamW. Messages that come before
    // WM_INITDIALOG find no pointer and get default handling.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return TRUE;
  }
  // The dialog's user data is the view set at WM_INITDIALOG.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  auto* view = reinterpret_cast<Win32View*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // dialog_ is assigned only once CreateDialogParamW returns, so messages sent during creation
  // after WM_INITDIALOG also get default handling here.
  if (view == nullptr || view->dialog_ != dialog) {
    return FALSE;
  }
  return view->OnMessage(message, wParam, lParam);
}

INT_PTR Win32View::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The low word is the control id, the high word the notification code.
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      // The notification's parameter points to its record.
      auto* header = reinterpret_cast<NMHDR*>(lParam);  // NOLINT(performance-no-int-to-ptr)
      if (header->idFrom == static_cast<UINT_PTR>(ControlId::kDeviceList) && header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);  // NOLINT(performance-no-int-to-ptr)
        const LRESULT answer = deviceList_->OnCustomDraw(*draw);
        // A dialog procedure returns its answer through DWLP_MSGRESULT, because its own return
        // value only says whether the message was handled.
        SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, answer);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      // Masking with 0xFFF0 drops the low bits that the system may set, so kAboutCommand (0x0010)
      // matches whatever those bits hold.
      if ((wParam & 0xFFF0U) == kAboutCommand) {
        if (events_ != nullptr) {
          events_->OnAbout();
        }
        // Handled even without a listener, so the default handling never sees the About command.
        return TRUE;
      }
      // Other system commands go to default handling, where SC_CLOSE becomes the WM_CLOSE below.
      return FALSE;
    case WM_CLOSE:
      // The close box is the hidden Cancel button.
      OnCommand(IDCANCEL, BN_CLICKED);
      return TRUE;
    case WM_TIMER:
      // Only ticks of the timer that RunModal sets reach OnIdle.
      if (wParam == kIdleTimer && events_ != nullptr) {
        events_->OnIdle();
      }
      return TRUE;
    case WM_QUERYDRAGICON:
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(largeIcon_));
      return TRUE;
    default:
      return FALSE;
  }
}

void Win32View::OnCommand(int id, int code) {
  // Commands that arrive without a listener (before ShowWindow, or after RunModal) are dropped.
  if (events_ == nullptr) {
    return;
  }
  // OK and Cancel are reported whatever their notification code; WM_CLOSE, for example, arrives
  // here as IDCANCEL with BN_CLICKED.
  if (id == IDOK) {
    events_->OnAccept();
  } else if (id == IDCANCEL) {
    events_->OnCancel();
  } else if (id == static_cast<int>(ControlId::kFwPath)) {
    // The path edit reports only text changes, with its whole current text.
    if (code == EN_CHANGE) {
      events_->OnEditChanged(EditText());
    }
  } else if (code == BN_CLICKED) {
    events_->OnClicked(static_cast<ControlId>(id));
  }
}

void Win32View::SetTitle(const std::string& title) {
  SetWindowTextA(dialog_, title.c_str());
}

void Win32View::Hide() {
  ::ShowWindow(dialog_, SW_HIDE);
}

void Win32View::Beep() {
  if (beep_) {
    beep_();
  } else {
    MessageBeep(MB_OK);
  }
}

void Win32View::SetChecked(ControlId id, bool checked) {
  SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32View::IsChecked(ControlId id) const {
  return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32View::SetEnabled(ControlId id, bool enabled) {
  EnableWindow(Control(id), enabled ? TRUE : FALSE);
}

bool Win32View::IsEnabled(ControlId id) const {
  HWND control = Control(id);
  // A control missing from the template counts as disabled.
  return control != nullptr && IsWindowEnabled(control) != FALSE;
}

void Win32View::SetEditText(const std::string& text) {
  SetWindowTextA(Control(ControlId::kFwPath), text.c_str());
}

std::string Win32View::EditText() const {
  HWND edit = Control(ControlId::kFwPath);
  // Room for the length plus a terminator, then resized to what was actually copied. A 9-character
  // path gets a 10-character buffer and ends with 9 characters; an empty edit ends empty.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(edit, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Win32View::AttachList(const CListCtrlEx& list) {
  // deviceList_ exists only when the dialog was created, so this call and RefreshList need a view
  // whose window() is not null.
  deviceList_->Attach(list);
}

void Win32View::RefreshList() {
  deviceList_->Refresh();
}

void Win32View::SetProgressRange(int low, int high) {
  SetProgressBarRange(Control(ControlId::kProgress), low, high);
}

void Win32View::SetProgressColor(Rgb color) {
  SetProgressBarColor(Control(ControlId::kProgress), color);
}

void Win32View::SetProgressPosition(int position) {
  SetProgressBarPosition(Control(ControlId::kProgress), position);
}

void Win32View::ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  MessageBoxA(Owner(), text.c_str(), caption.c_str(), MB_OK | MessageBoxIcon(icon));
}

FileChoice Win32View::ChooseFile(const std::string& title, const std::string& filter,
                                 const std::string& startDirectory) {
  // The start directory becomes the dialog's initial file name. The owner is the dialog even while
  // it is hidden.
  return ChooseFileWithDialog(dialog_, title, filter, startDirectory);
}

void Win32View::ShowAboutBox() {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAboutDialogResource), dialog_, &AboutProc, 0);
}

void Win32View::ShowBusyNotice(const std::string& text, const std::string& caption) {
  // Replaces any earlier notice; the earlier one's destructor ends its thread after the new thread
  // has started.
  notice_ = std::make_unique<Win32BusyNotice>(text, caption);
  if (!notice_->started()) {
    // A notice whose thread did not start is dropped, so notice_ is either running or empty.
    notice_.reset();
  }
}

bool Win32View::CloseWindowByTitle(const std::string& title) {
  const bool found = PostCloseToWindowTitled(title);
  // The notice's thread is ended with it (the dialog writes the traces).
  notice_.reset();
  return found;
}

void Win32View::PumpMessages() {
  MSG message;
  // Drains what is queued without waiting, and without IsDialogMessageW, so no keyboard navigation
  // is applied here.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32View::ShowWindow(DialogEvents& events) {
  // The listener is set before the window shows, so messages sent while it appears reach it.
  events_ = &events;
  ::ShowWindow(dialog_, SW_SHOW);
  // Paints at once instead of waiting for the next pass of the loop.
  UpdateWindow(dialog_);
}

int Win32View::RunModal(DialogEvents& events) {
  if (result_) {
    return *result_;  // ended before it was shown (the automatic run)
  }
  ShowWindow(events);
  // Drives OnIdle every kIdleIntervalMs while the operator is awaited.
  SetTimer(dialog_, kIdleTimer, kIdleIntervalMs, nullptr);
  MSG message;
  // Ends once EndDialog has set a result or the window has been destroyed.
  while (!result_ && IsWindow(dialog_) != FALSE) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // 0 means WM_QUIT was taken and -1 an error; either ends the loop.
    if (got == 0 || got == -1) {
      break;
    }
    // The dialog manager turns Enter into the focused push button's click
    // (the hidden OK elsewhere), Esc into Cancel, and Tab into focus moves.
    if (IsDialogMessageW(dialog_, &message) == FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The timer and the listener go first, so later messages reach no listener that may no longer
  // exist.
  KillTimer(dialog_, kIdleTimer);
  events_ = nullptr;
  // A window that went away without EndDialog gives kClosedResult (2).
  return result_.value_or(kClosedResult);
}

void Win32View::EndDialog(int result) {
  result_ = result;
  ::ShowWindow(dialog_, SW_HIDE);
  // WM_NULL wakes GetMessageW, so the loop sees result_ even when nothing else is queued.
  PostMessageA(dialog_, WM_NULL, 0, 0);
}

}  // namespace tamsel
