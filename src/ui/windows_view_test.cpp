// The Win32 view on a real (wine) desktop: clicks and keys are real input
// (SendInput, through the window system's input queue and the dialog
// manager), colours are read back from the windows' device contexts. Each
// test drives several checks from one process, since every process start
// under wine costs seconds.
#include <gtest/gtest.h>
#include <windows.h>
// The common controls need the definitions above first.
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/tamselwin_launch.h"
#include "platform/scratch_directory.h"
#include "platform/trace.h"
#include "run/test_machine_json.h"
#include "ui/recorded_events.h"
#include "ui/tamsel_dlg.h"
#include "ui/windows_file_chooser.h"
#include "ui/windows_resources.h"
#include "ui/windows_toolkit_view.h"

namespace tamsel {
namespace {

constexpr const char* kTitle = "QOR584x Mass Production Tool Ver 2, 0, 5, 1";
constexpr DWORD kPatienceMilliseconds = 5000;

// Dispatches the thread's messages as the dialog loop does, until the
// condition holds or the patience runs out; true when it held.
bool PumpUntil(HWND dialog, const std::function<bool()>& condition, DWORD patience = kPatienceMilliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      if (IsDialogMessageW(dialog, &message) == FALSE) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (condition()) {
      return true;
    }
    if (GetTickCount() - start > patience) {
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Lets the input sent so far arrive and be handled (for checks that nothing happened).
void Settle(HWND dialog) {
  PumpUntil(
      dialog, [] { return false; }, 300);
}

void SendMouse(DWORD flags, int x = 0, int y = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if ((flags & MOUSEEVENTF_ABSOLUTE) != 0) {
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  SendInput(1, &input, sizeof(input));
}

// A left click with the mouse at a point of the window, in its client coordinates.
void ClickAt(HWND window, int x, int y) {
  POINT point{x, y};
  ClientToScreen(window, &point);
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, point.x, point.y);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
}

// Clicks a control where a person would: a check box on its box, a button in its middle.
void Click(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  const bool checkBox = (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
  ClickAt(control, checkBox ? 6 : client.right / 2, client.bottom / 2);
}

void PressKey(WORD key) {
  INPUT inputs[2]{};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = key;
  inputs[1] = inputs[0];
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

void PressKeyWith(WORD modifier, WORD key) {
  INPUT inputs[4]{};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
  }
  inputs[0].ki.wVk = modifier;
  inputs[1].ki.wVk = key;
  inputs[2].ki.wVk = key;
  inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
  inputs[3].ki.wVk = modifier;
  inputs[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, inputs, sizeof(INPUT));
}

Rgb PixelOf(HWND window, int x, int y) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetDC(window);
  const COLORREF color = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return Rgb{GetRValue(color), GetGValue(color), GetBValue(color)};
}

std::string WindowText(HWND window) {
  std::vector<char> text(512, '\0');
  GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// The window's class name ("#32770" for a dialog box).
std::string WindowClass(HWND window) {
  char name[64]{};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

struct OwnedSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM search) {
  auto& s = *reinterpret_cast<OwnedSearch*>(search);  // NOLINT(performance-no-int-to-ptr)
  if (IsWindowVisible(window) != FALSE && WindowClass(window) == "#32770" &&
      GetWindow(window, GW_OWNER) == s.owner) {
    s.found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits (on another thread) for a dialog box of the thread that the owner
// window owns; nullptr when none comes up in time.
HWND WaitForDialogOwnedBy(HWND owner) {
  const DWORD thread = GetWindowThreadProcessId(owner, nullptr);
  for (int tries = 0; tries < 200; ++tries) {
    OwnedSearch search{owner, nullptr};
    EnumThreadWindows(thread, &FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      return search.found;
    }
    Sleep(50);
  }
  return nullptr;
}

std::wstring WindowTextW(HWND window) {
  std::vector<wchar_t> text(256, L'\0');
  GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Keeps the longest text of the windows enumerated (the message box's text).
BOOL CALLBACK KeepLongestText(HWND child, LPARAM longest) {
  auto& out = *reinterpret_cast<std::string*>(longest);  // NOLINT(performance-no-int-to-ptr)
  const std::string text = WindowText(child);
  if (text.size() > out.size()) {
    out = text;
  }
  return TRUE;
}

// The desktop's input is one for all: CTest runs test programs side by side,
// and a click or key sent by one test would land in another's window. Each
// test that puts a window up and sends input holds this turn while it runs.
class DesktopTurn {
 public:
  DesktopTurn() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\TamselWinTestDesktopInput")) {
    // An owner that ended without letting go (WAIT_ABANDONED) hands the turn on too.
    if (mutex_ != nullptr) {
      WaitForSingleObject(mutex_, INFINITE);
    }
  }
  ~DesktopTurn() {
    if (mutex_ != nullptr) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
    }
  }
  DesktopTurn(const DesktopTurn&) = delete;
  DesktopTurn& operator=(const DesktopTurn&) = delete;

 private:
  HANDLE mutex_;
};

// The view with the real dialog logic behind it, its window on the desktop.
class Win32ViewTest : public ::testing::Test {
 protected:
  Win32ViewTest() : view([this] { ++beeps; }), dialog(view) {}

  void SetUp() override {
    ASSERT_NE(view.window(), nullptr);
    view.SetTitle(kTitle);
    view.ShowWindow(dialog);
    SetForegroundWindow(view.window());
    Settle(view.window());
  }

  HWND window() const { return view.window(); }
  HWND control(ControlId id) const { return view.Control(id); }
  IniSettings& ini() { return dialog.state().m_pINI; }
  // Clicks a control and waits until the dialog has seen the click.
  void ClickAndWait(ControlId id) {
    const LRESULT before = SendMessageA(control(id), BM_GETCHECK, 0, 0);
    Click(control(id));
    PumpUntil(window(), [&] { return SendMessageA(control(id), BM_GETCHECK, 0, 0) != before; });
    Settle(window());
  }

  DesktopTurn turn;
  int beeps = 0;
  Win32View view;
  CTamselDlg dialog;
};

// While it waits for the operator, the event loop calls OnIdle (which lets
// an interrupt end the waiting dialog); without it this test never ends.
TEST(Win32ViewLoop, CallsOnIdleWhileItWaitsForTheOperator) {
  const DesktopTurn turn;
  Win32View view([] {});
  RecordedEvents events;
  events.onIdle = [&] {
    if (events.idles == 2) view.EndDialog(kDialogCancel);
  };
  EXPECT_EQ(view.RunModal(events), kDialogCancel);
  EXPECT_EQ(events.idles, 2);
}

// Every control of the template at its place, with its caption and style;
// the title, the window styles, both icons and the window menu's item.
TEST_F(Win32ViewTest, ShowsTheDialogTemplateWithTitleIconsAndWindowMenu) {
  EXPECT_EQ(FindWindowA(nullptr, kTitle), window());
  const LONG style = GetWindowLongA(window(), GWL_STYLE);
  const LONG exStyle = GetWindowLongA(window(), GWL_EXSTYLE);
  EXPECT_NE(style & WS_THICKFRAME, 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(exStyle & WS_EX_TOPMOST, 0);
  EXPECT_NE(exStyle & WS_EX_APPWINDOW, 0);
  EXPECT_NE(SendMessageA(window(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageA(window(), WM_GETICON, ICON_SMALL, 0), 0);

  RECT size{0, 0, 421, 355};
  MapDialogRect(window(), &size);
  RECT client{};
  GetClientRect(window(), &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  const struct {
    ControlId id;
    const char* caption;
    RECT units;  // left, top, width, height
    bool visible;
  } controls[] = {
      {ControlId::kOk, "OK", {238, 335, 50, 13}, false},
      {ControlId::kCancel, "Cancel", {364, 335, 50, 13}, false},
      {ControlId::kFwBrowser, "FW Browser", {7, 14, 50, 14}, true},
      {ControlId::kCheckRegTable, "Update QOR584x  register table only", {9, 67, 218, 8}, true},
      {ControlId::kCheckCustTable, "Don't overwrite Customer Configuration Table", {22, 112, 160, 8}, true},
      {ControlId::kDeviceList, "", {7, 141, 407, 124}, true},
      {DevCheckBox(7), "Dev 7", {300, 273, 35, 10}, true},
      {DevCheckBox(9), "Dev 9", {54, 294, 35, 10}, true},
      {DevCheckBox(15), "Dev 15", {300, 294, 39, 10}, true},
      {ControlId::kRescan, "Resacn", {134, 314, 50, 14}, true},
      {ControlId::kProgress, "", {12, 335, 197, 13}, true},
      {ControlId::kEnablePm, "EnablePM", {370, 309, 44, 23}, false},
  };
  for (const auto& c : controls) {
    const int id = static_cast<int>(c.id);
    HWND item = control(c.id);
    ASSERT_NE(item, nullptr) << id;
    EXPECT_EQ(WindowText(item), c.caption) << id;
    // The dialog manager maps the position and the size each on its own.
    RECT expected = c.units;
    MapDialogRect(window(), &expected);
    expected.right += expected.left;
    expected.bottom += expected.top;
    RECT actual{};
    GetWindowRect(item, &actual);
    MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, expected.left) << id;
    EXPECT_EQ(actual.top, expected.top) << id;
    EXPECT_EQ(actual.right, expected.right) << id;
    EXPECT_EQ(actual.bottom, expected.bottom) << id;
    EXPECT_EQ(IsWindowVisible(item) != FALSE, c.visible) << id;
  }
  EXPECT_EQ(GetWindowLongA(control(ControlId::kOk), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongA(control(ControlId::kCheckErase), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  EXPECT_NE(GetWindowLongA(control(ControlId::kFwPath), GWL_STYLE) & ES_AUTOHSCROLL, 0);
  EXPECT_NE(GetWindowLongA(control(ControlId::kDeviceList), GWL_STYLE) & LVS_REPORT, 0);

  HMENU menu = GetSystemMenu(window(), FALSE);
  const int items = GetMenuItemCount(menu);
  ASSERT_GE(items, 2);
  EXPECT_EQ(GetMenuItemID(menu, items - 1), kAboutCommand);
  wchar_t text[64]{};
  GetMenuStringW(menu, kAboutCommand, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::wstring(text), L"\u95dc\u65bc TamselWin(&A)...");
  EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(items - 2), MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
}

struct ClickCase {
  const char* name;
  std::vector<ControlId> clicks;
  uint8_t erase, regTable, update, cct, frt;
  bool cctEnabled;
};

// Each click is a real mouse click on the box; the dialog logic applies its
// rule and the flags follow. The cases run one after the other in one window,
// each from no operation chosen.
TEST_F(Win32ViewTest, ClicksOnTheBoxesChangeTheFlagsByTheRules) {
  using C = ControlId;
  const ClickCase cases[] = {
      {"update", {C::kCheckUpdate}, 0, 0, 1, 0, 0, true},
      {"update keeping both tables",
       {C::kCheckUpdate, C::kCheckCustTable, C::kCheckFwRecTable},
       0,
       0,
       1,
       1,
       1,
       true},
      {"erase after update", {C::kCheckUpdate, C::kCheckCustTable, C::kCheckErase}, 1, 0, 0, 0, 0, false},
      {"register table after erase", {C::kCheckErase, C::kCheckRegTable}, 0, 1, 0, 0, 0, false},
      {"update unticked again", {C::kCheckUpdate, C::kCheckCustTable, C::kCheckUpdate}, 0, 0, 0, 0, 0, false},
  };
  for (const ClickCase& c : cases) {
    ini().erase_all_content_of_spi_flash_rom_only = 0;
    ini().update_qor_584_spi_flash_rom_register_table_only = 0;
    ini().update_qor_584_spi_flash_rom = 0;
    dialog.ApplyOperationBoxesFromSettings();
    for (ControlId id : c.clicks) {
      ClickAndWait(id);
    }
    EXPECT_EQ(ini().erase_all_content_of_spi_flash_rom_only, c.erase) << c.name;
    EXPECT_EQ(ini().update_qor_584_spi_flash_rom_register_table_only, c.regTable) << c.name;
    EXPECT_EQ(ini().update_qor_584_spi_flash_rom, c.update) << c.name;
    EXPECT_EQ(ini().dont_update_customer_configuration_table, c.cct) << c.name;
    EXPECT_EQ(ini().dont_update_firmware_record_table, c.frt) << c.name;
    EXPECT_EQ(view.IsEnabled(C::kCheckCustTable), c.cctEnabled) << c.name;
    EXPECT_EQ(view.IsChecked(C::kCheckUpdate), c.update == 1) << c.name;
  }

  // A disabled box ignores the click.
  ClickAndWait(C::kCheckErase);
  ASSERT_TRUE(view.IsChecked(C::kCheckErase));
  Click(control(C::kCheckCustTable));
  Settle(window());
  EXPECT_FALSE(view.IsChecked(C::kCheckCustTable));
  EXPECT_EQ(ini().dont_update_customer_configuration_table, 0);

  // A Dev box selects its device, and after "Clear" ignores the click.
  for (int n : {0, 9, 15}) {
    view.SetEnabled(DevCheckBox(n), true);
    ClickAndWait(DevCheckBox(n));
    EXPECT_EQ(ini().DEV[n], 1) << n;
    ClickAndWait(DevCheckBox(n));
    EXPECT_EQ(ini().DEV[n], 0) << n;
  }
  Click(control(C::kClear));
  Settle(window());
  EXPECT_FALSE(view.IsEnabled(DevCheckBox(3)));
  Click(control(DevCheckBox(3)));
  Settle(window());
  EXPECT_FALSE(view.IsChecked(DevCheckBox(3)));
  EXPECT_EQ(ini().DEV[3], 0);
}

// A corner of a cell, clear of its centred text and of the grid lines.
Rgb CellPixel(HWND list, int row, int column) {
  RECT cell{};
  cell.top = column;
  cell.left = LVIR_BOUNDS;
  SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  return PixelOf(list, cell.left + 3, cell.top + 3);
}

Rgb BarPixel(HWND bar, double share) {
  RECT client{};
  GetClientRect(bar, &client);
  return PixelOf(bar, 2 + static_cast<int>(share * (client.right - 4)), client.bottom / 2);
}

TEST_F(Win32ViewTest, StatusCellsAndTheBarShowTheExactColours) {
  dialog.vInitListColumns();
  uint8_t found = 3;
  dialog.vResetListRows(found);
  dialog.vSetListCell(0, 1, "03");
  dialog.vSetStatusCellPass(0, "Update FW pass!");
  dialog.vSetStatusCellFail(1, "Program SPI flash fail!");
  dialog.vSetStatusCellPass(2, "Running...");
  HWND list = control(ControlId::kDeviceList);
  EXPECT_EQ(CellPixel(list, 0, 7), (Rgb{128, 255, 255}));
  EXPECT_EQ(CellPixel(list, 1, 7), (Rgb{255, 162, 208}));
  EXPECT_EQ(CellPixel(list, 2, 7), (Rgb{128, 255, 255}));
  EXPECT_EQ(CellPixel(list, 0, 1), (Rgb{255, 255, 255}));
  EXPECT_EQ(CellPixel(list, 1, 0), (Rgb{255, 255, 255}));  // the list's own colour
  EXPECT_EQ(ListView_GetItemCount(list), 3);
  char text[64]{};
  ListView_GetItemText(list, 1, 7, text, sizeof(text));
  EXPECT_STREQ(text, "Program SPI flash fail!");
  const DWORD extended = ListView_GetExtendedListViewStyle(list);
  EXPECT_EQ(extended & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

  // A reset leaves no colour behind.
  found = 1;
  dialog.vResetListRows(found);
  EXPECT_EQ(CellPixel(list, 0, 7), (Rgb{255, 255, 255}));

  const Rgb blue{0, 128, 255};
  const Rgb red{255, 0, 0};
  HWND bar = control(ControlId::kProgress);
  dialog.vStartRunProgress(3);
  dialog.vStepRunProgress(3, 0, false);
  EXPECT_EQ(BarPixel(bar, 0.05), blue);
  EXPECT_NE(BarPixel(bar, 0.6), blue);
  dialog.vStepRunProgress(3, 1, true);
  EXPECT_EQ(BarPixel(bar, 0.05), red);
  EXPECT_NE(BarPixel(bar, 0.9), red);
}

// Every column title is shown whole at the template's 12-point font: a
// column is at least as wide as its title and the header's margins, and
// never narrower than its given width.
TEST_F(Win32ViewTest, EveryColumnTitleFitsItsColumn) {
  dialog.vInitListColumns();
  HWND list = control(ControlId::kDeviceList);
  const std::vector<ListColumn>& columns = dialog.list().columns();
  ASSERT_EQ(columns.size(), 8u);
  const int margins = 2 * 3 * GetSystemMetrics(SM_CXEDGE);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const ListColumn& column = columns[static_cast<std::size_t>(i)];
    const int width = ListView_GetColumnWidth(list, i);
    const auto title = reinterpret_cast<LPARAM>(column.title.c_str());
    EXPECT_GE(width, SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, title) + margins) << column.title;
    EXPECT_GE(width, column.widthPixels) << column.title;
  }
}

// While work is in progress Esc, the close box and Enter leave the dialog
// open; the close box sounds the warning.
TEST_F(Win32ViewTest, RefusesToCloseWhileWorkIsInProgress) {
  dialog.vDisableDialogControls();
  PressKey(VK_ESCAPE);
  Settle(window());
  PostMessageA(window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  Settle(window());
  PressKey(VK_RETURN);
  Settle(window());
  EXPECT_FALSE(dialog.ended());
  EXPECT_TRUE(IsWindowVisible(window()));
  EXPECT_GE(beeps, 1);
  Click(control(ControlId::kCheckUpdate));
  Settle(window());
  EXPECT_EQ(ini().update_qor_584_spi_flash_rom, 0);
}

// The About item of the window menu, picked with the keyboard (Alt+Space,
// then Up to the last item and Enter: wine's own "About Wine" item shares
// the mnemonic), opens the About box, which its button closes.
TEST_F(Win32ViewTest, TheWindowMenuOpensTheAboutBox) {
  std::wstring aboutTitle;
  std::atomic<bool> done{false};
  std::thread operatorHand([&] {
    PressKeyWith(VK_MENU, VK_SPACE);
    for (int tries = 0; tries < 100 && FindWindowA("#32768", nullptr) == nullptr; ++tries) {
      Sleep(50);
    }
    PressKey(VK_UP);
    PressKey(VK_RETURN);
    HWND about = WaitForDialogOwnedBy(window());
    if (about != nullptr) {
      aboutTitle = WindowTextW(about);
      PostMessageA(about, WM_COMMAND, IDOK, 0);
    } else {
      PressKey(VK_ESCAPE);  // leave an open menu, so the test ends
      PressKey(VK_ESCAPE);
    }
    done = true;
  });
  PumpUntil(
      window(), [&] { return done.load(); }, 15000);
  operatorHand.join();
  Settle(window());
  EXPECT_EQ(aboutTitle, L"\u95dc\u65bc TamselWin");
  EXPECT_EQ(FindWindowW(nullptr, L"\u95dc\u65bc TamselWin"), nullptr);
  EXPECT_FALSE(dialog.ended());
}

// With nobody at work, Enter presses the focused push button, else it is OK;
// Esc and the close box are Cancel; typing reports the edit's text.
TEST(Win32WindowKeysTest, EnterPressesTheFocusedButtonElseAccepts) {
  const DesktopTurn turn;
  Win32View view([] {});
  RecordedEvents events;
  view.ShowWindow(events);
  SetForegroundWindow(view.window());
  HWND window = view.window();
  Settle(window);

  const struct {
    const char* name;
    ControlId focused;
    bool pressesIt;
  } cases[] = {
      {"Check FW", ControlId::kCheckFw, true},
      {"Resacn", ControlId::kRescan, true},
      {"a check box", ControlId::kCheckErase, false},
      {"the path edit", ControlId::kFwPath, false},
  };
  for (const auto& c : cases) {
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(view.Control(c.focused)), TRUE);
    Settle(window);
    ASSERT_EQ(GetFocus(), view.Control(c.focused)) << c.name;
    events.clicked.clear();
    events.accepts = 0;
    PressKey(VK_RETURN);
    PumpUntil(window, [&] { return events.accepts > 0 || !events.clicked.empty(); });
    EXPECT_EQ(events.clicked, c.pressesIt ? std::vector<ControlId>{c.focused} : std::vector<ControlId>{})
        << c.name;
    EXPECT_EQ(events.accepts, c.pressesIt ? 0 : 1) << c.name;
  }

  PressKey('X');
  PumpUntil(window, [&] { return !events.edits.empty(); });
  ASSERT_FALSE(events.edits.empty());
  EXPECT_EQ(events.edits.back(), view.EditText());

  PressKey(VK_ESCAPE);
  PumpUntil(window, [&] { return events.cancels == 1; });
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  PumpUntil(window, [&] { return events.cancels == 2; });
  EXPECT_EQ(events.cancels, 2);
}

// The busy notice is a message box of its own thread, found by its title;
// closing it ends the thread. One the operator closed first is not found.
TEST(Win32BusyNoticeTest, IsFoundAndClosedByItsTitle) {
  const DesktopTurn turn;
  Win32View view([] {});
  std::vector<std::string> traces;
  SetTraceSink([&traces](std::string_view line) { traces.emplace_back(line); });
  const int level = g_nDebugLevel;
  g_nDebugLevel = 3;
  CTamselDlg dialog(view);

  dialog.StartBusyNotice();
  HWND notice = nullptr;
  PumpUntil(view.window(), [&] { return (notice = FindWindowA(nullptr, kBusyNoticeCaption)) != nullptr; });
  ASSERT_NE(notice, nullptr);
  EXPECT_NE(GetWindowThreadProcessId(notice, nullptr), GetCurrentThreadId());
  std::string text;
  EnumChildWindows(notice, &KeepLongestText, reinterpret_cast<LPARAM>(&text));
  EXPECT_EQ(text, kBusyNoticeText);
  dialog.vCloseWarnThread();
  EXPECT_EQ(FindWindowA(nullptr, kBusyNoticeCaption), nullptr);
  ASSERT_EQ(traces.size(), 3U);
  EXPECT_NE(traces[0].find("CTamselDlg::vCloseWarnThread:3532: Suspend the thread."), std::string::npos);
  EXPECT_NE(traces[1].find("Get the exit code of thread  0000259"), std::string::npos) << traces[1];
  EXPECT_NE(traces[2].find(":3536: Terminate the thread."), std::string::npos);

  // The operator presses its OK first: the later close finds no window.
  traces.clear();
  dialog.StartBusyNotice();
  PumpUntil(view.window(), [&] { return (notice = FindWindowA(nullptr, kBusyNoticeCaption)) != nullptr; });
  ASSERT_NE(notice, nullptr);
  PostMessageA(notice, WM_COMMAND, IDOK, 0);
  PumpUntil(view.window(), [&] { return FindWindowA(nullptr, kBusyNoticeCaption) == nullptr; });
  dialog.vCloseWarnThread();
  ASSERT_EQ(traces.size(), 3U);
  EXPECT_NE(traces[1].find("Get the exit code of thread  0000000"), std::string::npos) << traces[1];

  g_nDebugLevel = level;
  SetTraceSink({});
}

// The file-open dialog opens in the start directory with the filter; a name
// typed there and Enter choose that file, Esc cancels.
TEST(Win32FileChooserTest, ChoosesATypedNameAndCancels) {
  const DesktopTurn turn;
  EXPECT_EQ(ToOpenFileFilter("(*.*)|*.*||"), std::string("(*.*)\0*.*\0\0", 11));
  EXPECT_EQ(ToOpenFileFilter("ROM|*.rom"), std::string("ROM\0*.rom\0\0", 11));

  Win32View view([] {});
  RecordedEvents events;
  view.ShowWindow(events);
  char directory[MAX_PATH]{};
  GetCurrentDirectoryA(MAX_PATH, directory);

  struct Answer {
    const char* typed;  // nullptr: Esc
    FileChoice::Outcome outcome;
  };
  for (const Answer& answer : {Answer{"chosen.rom", FileChoice::Outcome::kChosen},
                               Answer{nullptr, FileChoice::Outcome::kCancelled}}) {
    std::string title;
    std::thread operatorHand([&] {
      HWND chooser = WaitForDialogOwnedBy(view.window());
      if (chooser == nullptr) {
        return;
      }
      title = WindowText(chooser);
      if (answer.typed != nullptr) {
        // The file name box (edt1 in the classic dialog, cmb13 in the explorer one).
        HWND name = GetDlgItem(chooser, 0x480);
        if (name == nullptr) {
          name = GetDlgItem(chooser, 0x47c);
        }
        SetWindowTextA(name, answer.typed);
        PostMessageA(chooser, WM_COMMAND, IDOK, 0);
      } else {
        PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
      }
    });
    const FileChoice choice = view.ChooseFile("", "(*.*)|*.*||", std::string(directory) + "\\*.*");
    operatorHand.join();
    EXPECT_EQ(title, "Open");
    EXPECT_EQ(choice.outcome, answer.outcome);
    if (answer.typed != nullptr) {
      EXPECT_EQ(choice.path, std::string(directory) + "\\" + answer.typed);
    }
  }
}

struct ProcessWindowSearch {
  DWORD process;
  const std::function<bool(HWND)>* matches;
  HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM search) {
  auto& s = *reinterpret_cast<ProcessWindowSearch*>(search);  // NOLINT(performance-no-int-to-ptr)
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == s.process && IsWindowVisible(window) != FALSE && (*s.matches)(window)) {
    s.found = window;
    return FALSE;
  }
  return TRUE;
}

// Waits for a visible top-level window of the process that matches; nullptr
// when none came up within a minute (a program start under wine takes seconds).
HWND WaitForProcessWindow(DWORD process, const std::function<bool(HWND)>& matches) {
  for (int tries = 0; tries < 600; ++tries) {
    ProcessWindowSearch search{process, &matches, nullptr};
    EnumWindows(&FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      return search.found;
    }
    Sleep(100);
  }
  return nullptr;
}

// Clicks a message box's OK as a person would, again while the box stays:
// under wine a box that has only just come up may not take the first click.
void ClickOkUntilTheBoxCloses(HWND box) {
  for (int clicks = 0; clicks < 10 && IsWindow(box) != FALSE; ++clicks) {
    SetForegroundWindow(box);
    Click(GetDlgItem(box, IDOK));
    for (int waits = 0; waits < 20 && IsWindow(box) != FALSE; ++waits) {
      Sleep(100);
    }
  }
}

// TamselWin.exe started as an operator starts it, on the desktop, with
// TAMSEL_SIM naming the machine and no standard stream handed over; ended
// by force if a check fails first.
class OperatorStartedProgram {
 public:
  OperatorStartedProgram(const std::string& machineDirectory, const std::string& workDirectory,
                         const std::string& arguments = "") {
    SetEnvironmentVariableA("TAMSEL_SIM", machineDirectory.c_str());
    std::string commandLine = arguments.empty() ? "TamselWin.exe" : "TamselWin.exe " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags =
        STARTF_USESTDHANDLES;  // none: a program started from the desktop has no standard streams
    started_ = CreateProcessA(TamselwinBesideThisProgram().c_str(), commandLine.data(), nullptr, nullptr,
                              FALSE, 0, nullptr, workDirectory.c_str(), &startup, &process_) != FALSE;
    SetEnvironmentVariableA("TAMSEL_SIM", nullptr);
  }
  ~OperatorStartedProgram() {
    if (!started_) {
      return;
    }
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 255);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  OperatorStartedProgram(const OperatorStartedProgram&) = delete;
  OperatorStartedProgram& operator=(const OperatorStartedProgram&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }
  // The exit code once the program has ended within a minute; nothing otherwise.
  std::optional<DWORD> ExitCode() const {
    DWORD code = 0;
    if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(process_.hProcess, &code) == FALSE) {
      return std::nullopt;
    }
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// On a machine without a controller the program warns, then leaves its
// window to the operator: the warning is answered with a click, the window
// carries the title, its Dev boxes are off (there is nothing to tick) and the
// file and check buttons answer. The close box ends the run through Cancel
// ("Fail"), OK (Enter) through Accept (no result.log); either way no run
// passed, so the exit status is 2.
TEST(Win32ProgramTest, WithoutAControllerWarnsThenLeavesTheWindowToTheOperator) {
  const struct {
    const char* name;
    UINT message;
    WPARAM command;
    const char* verdict;  // result.log's content, "" for none
  } endings[] = {
      {"close box", WM_SYSCOMMAND, SC_CLOSE, "Fail\r\n"},
      {"OK", WM_COMMAND, IDOK, ""},
  };
  for (const auto& ending : endings) {
    const DesktopTurn turn;
    const ScratchDirectory scratch;
    const std::string machine = scratch.Path("machine");
    const std::string work = scratch.Path("work");
    std::filesystem::create_directories(machine);
    std::filesystem::create_directories(work);
    std::ofstream(machine + "\\machine.json") << MachineJson({});

    const OperatorStartedProgram program(machine, work);
    ASSERT_TRUE(program.started()) << GetLastError();

    const HWND warning = WaitForProcessWindow(program.id(), [](HWND window) {
      std::string text;
      EnumChildWindows(window, &KeepLongestText, reinterpret_cast<LPARAM>(&text));
      return WindowClass(window) == "#32770" && text.find("Can not find QOR584x !!") != std::string::npos;
    });
    ASSERT_NE(warning, nullptr) << "no warning that no controller was found";
    const HWND early = FindWindowA(nullptr, kTitle);
    EXPECT_TRUE(early == nullptr || IsWindowVisible(early) == FALSE)
        << "the window showed before the warning";
    ClickOkUntilTheBoxCloses(warning);

    const HWND window =
        WaitForProcessWindow(program.id(), [](HWND candidate) { return WindowText(candidate) == kTitle; });
    ASSERT_NE(window, nullptr) << "no main window after the warning";
    for (int n = 0; n < 16; ++n) {
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, static_cast<int>(DevCheckBox(n))))) << "Dev " << n;
    }
    for (const ControlId id : {ControlId::kFwBrowser, ControlId::kCheckFw, ControlId::kRescan}) {
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, static_cast<int>(id)))) << static_cast<int>(id);
    }

    PostMessageA(window, ending.message, ending.command, 0);
    EXPECT_EQ(program.ExitCode(), std::optional<DWORD>(2)) << ending.name;
    EXPECT_EQ(ScratchDirectory::ReadFile(work + "\\result.log"), ending.verdict) << ending.name;
  }
}

// A message box of the process whose text holds `text`; nullptr when none
// came up within a minute.
HWND WaitForMessageBox(DWORD process, const std::string& text) {
  return WaitForProcessWindow(process, [&text](HWND window) {
    std::string longest;
    EnumChildWindows(window, &KeepLongestText, reinterpret_cast<LPARAM>(&longest));
    return WindowClass(window) == "#32770" && longest.find(text) != std::string::npos;
  });
}

// The usage is acted on before /S is read: with both, the usage box shows
// on the desktop, and its OK ends the program with exit code 1 having
// written nothing.
TEST(Win32ProgramTest, UsageAskedForWithSilenceStillShowsItsBox) {
  const DesktopTurn turn;
  const ScratchDirectory scratch;
  const std::string machine = scratch.Path("machine");
  const std::string work = scratch.Path("work");
  std::filesystem::create_directories(machine);
  std::filesystem::create_directories(work);

  const OperatorStartedProgram program(machine, work, "/S /?");
  ASSERT_TRUE(program.started()) << GetLastError();
  const HWND usage = WaitForMessageBox(program.id(), "Usage: QOR584x TamselWin.exe [/? | /O | /DBG]");
  ASSERT_NE(usage, nullptr) << "no usage box";
  ClickOkUntilTheBoxCloses(usage);
  EXPECT_EQ(program.ExitCode(), std::optional<DWORD>(1));
  EXPECT_TRUE(std::filesystem::is_empty(work));
}

// Started silent with no standard error (as an unattended line script
// starts it), the program keeps each message box's text in history.log as
// an entry of its own: here why the run failed.
TEST(Win32ProgramTest, SilentMessagesWithoutStandardErrorAreKeptInTheHistory) {
  const ScratchDirectory scratch;
  const std::string machine = scratch.Path("machine");
  const std::string work = scratch.Path("work");
  std::filesystem::create_directories(machine);
  std::filesystem::create_directories(work);
  std::ofstream(machine + "\\machine.json") << MachineJson({});

  const OperatorStartedProgram program(machine, work, "/S");
  ASSERT_TRUE(program.started()) << GetLastError();
  EXPECT_EQ(program.ExitCode(), std::optional<DWORD>(2));
  const std::string history = ScratchDirectory::ReadFile(work + "\\history.log");
  EXPECT_TRUE(std::regex_search(
      history, std::regex("(^|\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Can not find QOR584x !!\r\n")))
      << history;
}

}  // namespace
}  // namespace tamsel
