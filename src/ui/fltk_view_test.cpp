// The FLTK view on a real (virtual) X screen: clicks and keys go through the
// X server and FLTK's event dispatch, colours are read back from the screen.

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/history_log.h"
#include "platform/scratch_directory.h"
#include "run/test_machine_json.h"
#include "sim/test_machine.h"
#include "ui/fltk_device_list.h"
#include "ui/fltk_main_window.h"
#include "ui/fltk_progress_bar.h"
#include "ui/fltk_screen_test.h"
#include "ui/fltk_toolkit_view.h"
#include "ui/recorded_events.h"
#include "ui/tamsel_dlg.h"

namespace tamsel {
namespace {

using namespace screen_test;

// The view with the real dialog logic behind it, its window on screen.
class FltkViewTest : public ::testing::Test {
 protected:
  // The beep counts into beeps so a test can check the warning. dialog is declared after view, so
  // the view exists before the dialog attaches its list to it.
  FltkViewTest() : view([this] { ++beeps; }), dialog(view) {}

  // Each test starts with the window titled and shown but outside the modal loop, so clicks and
  // keys are driven by the test itself.
  void SetUp() override {
    view.SetTitle("QOR584x Mass Production Tool Ver 2, 0, 5, 1");
    view.ShowWindow(dialog);
  }

  FltkMainWindow& window() { return view.window(); }
  // Dereferences without a check: each ControlId used in these tests must have a widget.
  Fl_Widget& control(ControlId id) { return *window().Control(id); }
  void Click(ControlId id) { ClickWidget(control(id)); }
  // The dialog's own settings, where its rules write the flags that the tests compare.
  IniSettings& ini() { return dialog.state().m_pINI; }

  int beeps = 0;
  FltkView view;
  CTamselDlg dialog;
};

// While it waits for the operator, the event loop calls OnIdle (which lets
// an interrupt end the waiting dialog); without it this test never ends.
TEST(FltkViewLoop, CallsOnIdleWhileItWaitsForTheOperator) {
  // A bare view with recorded events, so only the loop's idle calls are exercised.
  FltkView view([] {});
  RecordedEvents events;
  events.onIdle = [&] {
    // On the second idle call the hook ends the dialog; RunModal must return that value, and idles
    // staying at 2 shows that no idle call follows EndDialog.
    if (events.idles == 2) view.EndDialog(kDialogCancel);
  };
  EXPECT_EQ(view.RunModal(events), kDialogCancel);
  EXPECT_EQ(events.idles, 2);
}

TEST_F(FltkViewTest, ShowsTheTitledFixedSizeWindowAboveOthers) {
  // The window is found by the title set in SetUp.
  EXPECT_TRUE(IsOnScreen("QOR584x Mass Production Tool Ver 2, 0, 5, 1"));
  EXPECT_EQ(window().w(), 842);
  EXPECT_EQ(window().h(), 710);
  EXPECT_TRUE(AsksToStayAbove(window()));
  int iconWidth = 0;
  int iconHeight = 0;
  // IconSize fills the two out parameters with the window icon's size.
  IconSize(window(), iconWidth, iconHeight);
  EXPECT_EQ(iconWidth, 32);
  EXPECT_EQ(iconHeight, 32);
  // These controls exist but stay hidden; the cast puts the id's number in a failure message.
  for (ControlId hidden : {ControlId::kOk, ControlId::kCancel, ControlId::kDisablePm, ControlId::kEnablePm}) {
    EXPECT_FALSE(control(hidden).visible_r()) << static_cast<int>(hidden);
  }
  // The label is compared exactly as the window spells it.
  EXPECT_STREQ(control(ControlId::kRescan).label(), "Resacn");
  EXPECT_TRUE(control(ControlId::kStart).visible_r());
}

// One case: the boxes clicked in order, the five flags expected after them (each 0 or 1), and
// whether the customer table box ends enabled.
struct ClickCase {
  const char* name;
  std::vector<ControlId> clicks;
  uint8_t erase, regTable, update, cct, frt;
  bool cctEnabled;
};

class FltkOperationClickTest : public FltkViewTest, public ::testing::WithParamInterface<ClickCase> {};

// Each click is a real button press on the box; the dialog logic applies its
// rule and the flags follow.
TEST_P(FltkOperationClickTest, ClickingBoxesChangesTheFlags) {
  const ClickCase& c = GetParam();
  // The clicks are applied in sequence, so each rule sees the box states the earlier clicks left.
  for (ControlId id : c.clicks) {
    Click(id);
  }
  EXPECT_EQ(ini().erase_all_content_of_spi_flash_rom_only, c.erase);
  EXPECT_EQ(ini().update_qor_584_spi_flash_rom_register_table_only, c.regTable);
  EXPECT_EQ(ini().update_qor_584_spi_flash_rom, c.update);
  EXPECT_EQ(ini().dont_update_customer_configuration_table, c.cct);
  EXPECT_EQ(ini().dont_update_firmware_record_table, c.frt);
  // The boxes shown must agree with the flags the rules wrote.
  EXPECT_EQ(view.IsEnabled(ControlId::kCheckCustTable), c.cctEnabled);
  EXPECT_EQ(view.IsChecked(ControlId::kCheckUpdate), c.update == 1);
  EXPECT_EQ(view.IsChecked(ControlId::kCheckErase), c.erase == 1);
}

using C = ControlId;
// For example, in EraseAfterUpdate, ticking Erase after Update and the customer table box clears
// both flags and disables that box; in UpdateUntickedAgain, the second Update click clears update
// and the customer table flag. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Rules, FltkOperationClickTest,
    ::testing::Values(
        ClickCase{"Update", {C::kCheckUpdate}, 0, 0, 1, 0, 0, true},
        ClickCase{"UpdateKeepingBothTables",
                  {C::kCheckUpdate, C::kCheckCustTable, C::kCheckFwRecTable},
                  0,
                  0,
                  1,
                  1,
                  1,
                  true},
        ClickCase{
            "EraseAfterUpdate", {C::kCheckUpdate, C::kCheckCustTable, C::kCheckErase}, 1, 0, 0, 0, 0, false},
        ClickCase{"RegisterTableAfterErase", {C::kCheckErase, C::kCheckRegTable}, 0, 1, 0, 0, 0, false},
        ClickCase{"UpdateUntickedAgain",
                  {C::kCheckUpdate, C::kCheckCustTable, C::kCheckUpdate},
                  0,
                  0,
                  0,
                  0,
                  0,
                  false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FltkViewTest, DisabledBoxesIgnoreClicks) {
  Click(ControlId::kCheckErase);  // disables 1005 and 1006
  ASSERT_FALSE(view.IsEnabled(ControlId::kCheckCustTable));
  // Clicking a disabled box must change neither its tick nor its flag.
  Click(ControlId::kCheckCustTable);
  EXPECT_FALSE(view.IsChecked(ControlId::kCheckCustTable));
  EXPECT_EQ(ini().dont_update_customer_configuration_table, 0);

  dialog.vRefreshDevCheckBoxes(2);  // "Clear": every Dev box unticked and disabled
  // DEV[3] is 0 before the click, so an unchanged value shows that the click was ignored.
  ini().DEV[3] = 0;
  Click(DevCheckBox(3));
  EXPECT_FALSE(view.IsChecked(DevCheckBox(3)));
  EXPECT_EQ(ini().DEV[3], 0);
}

TEST_F(FltkViewTest, ClickingAnEnabledDevBoxSelectsItsDevice) {
  // Indices 0, 9 and 15 cover the first, a middle and the last box that the sixteen-device test
  // fills.
  for (int n : {0, 9, 15}) {
    // Enabled first, since a disabled box ignores clicks, as the previous test shows.
    view.SetEnabled(DevCheckBox(n), true);
    Click(DevCheckBox(n));
    EXPECT_TRUE(view.IsChecked(DevCheckBox(n))) << n;
    EXPECT_EQ(ini().DEV[n], 1) << n;
    // A second click unticks the box and sets the flag back to 0.
    Click(DevCheckBox(n));
    EXPECT_EQ(ini().DEV[n], 0) << n;
  }
}

TEST_F(FltkViewTest, AClickDuringWorkIsHandledAtTheNextDrainPoint) {
  view.SetEnabled(DevCheckBox(5), true);
  const Fl_Widget& box = control(DevCheckBox(5));
  // The press goes through the X server to a point inside the box, half the box height plus 2
  // pixels from its left edge and vertically centred; unlike Click, nothing dispatches it yet.
  SendClickAt(RootX(window(), box.x() + box.h() / 2 + 2), RootY(window(), box.y() + box.h() / 2));
  EXPECT_EQ(ini().DEV[5], 0);  // nothing dispatched yet
  // Draining the events delivers the click, and only then does the flag change.
  dialog.vPumpMessages();
  EXPECT_EQ(ini().DEV[5], 1);
}

Rgb CellPixel(FltkViewTest& test, FltkDeviceList& list, int row, int column) {
  int x = 0, y = 0, w = 0, h = 0;
  EXPECT_TRUE(list.CellBounds(row, column, x, y, w, h));
  // A corner of the cell, clear of its centred text and of the grid lines.
  (void)test;
  // Reads the pixel 3 pixels inside the cell's top-left corner, converted to root coordinates of
  // the list's window.
  return PixelAt(RootX(*list.window(), x + 3), RootY(*list.window(), y + 3));
}

TEST_F(FltkViewTest, StatusCellsShowTheExactPassAndFailColours) {
  // Columns come first, so column 7, Status, exists.
  dialog.vInitListColumns();
  uint8_t found = 3;
  // found goes by reference because vResetListRows may cap it.
  dialog.vResetListRows(found);
  dialog.vSetListCell(0, 1, "03");
  dialog.vSetStatusCellPass(0, "Update FW pass!");
  dialog.vSetStatusCellFail(1, "Program SPI flash fail!");
  dialog.vSetStatusCellPass(2, "Running...");
  // Settle lets the drawing reach the screen before any pixel is read.
  Settle();
  FltkDeviceList& list = window().deviceList();
  // Pass cells are 128,255,255 and fail cells 255,162,208. Row 2 shows the pass colour despite its
  // text, because the colour follows the call that was used, not the words.
  EXPECT_EQ(CellPixel(*this, list, 0, 7), (Rgb{128, 255, 255}));
  EXPECT_EQ(CellPixel(*this, list, 1, 7), (Rgb{255, 162, 208}));
  EXPECT_EQ(CellPixel(*this, list, 2, 7), (Rgb{128, 255, 255}));
  // Cells set with vSetListCell or never set stay white.
  EXPECT_EQ(CellPixel(*this, list, 0, 1), (Rgb{255, 255, 255}));
  EXPECT_EQ(CellPixel(*this, list, 1, 0), (Rgb{255, 255, 255}));  // the list's own colour

  // A reset leaves no colour behind.
  found = 1;
  // Shrinking to one row drops the old backgrounds together with the rows.
  dialog.vResetListRows(found);
  Settle();
  EXPECT_EQ(CellPixel(*this, list, 0, 7), (Rgb{255, 255, 255}));
}

TEST_F(FltkViewTest, SixteenDevicesScrollOnlyDownwards) {
  dialog.vInitListColumns();
  uint8_t found = 16;
  dialog.vResetListRows(found);
  Settle();
  FltkDeviceList& list = window().deviceList();
  int x = 0, y = 0, w = 0, h = 0;
  // Row 0 Status bounds; with 16 rows the list gets a vertical scrollbar, and the check shows the
  // last column still ends left of it, so no horizontal scrolling is needed.
  ASSERT_TRUE(list.CellBounds(0, 7, x, y, w, h));
  // The whole Status column is inside the list, next to the vertical bar.
  EXPECT_LE(x + w, list.x() + list.w() - Fl::scrollbar_size());
}

Rgb BarPixel(FltkMainWindow& window, double share) {
  const FltkProgressBar& bar = window.progressBar();
  // share 0..1 maps across the bar 3 pixels in from each side: share 0.5 on a bar 206 wide gives x
  // = bar.x() + 103, at the bar's vertical middle.
  const int x = bar.x() + 3 + static_cast<int>(share * (bar.w() - 6));
  return PixelAt(RootX(window, x), RootY(window, bar.y() + bar.h() / 2));
}

TEST_F(FltkViewTest, ProgressBarTurnsRedAfterTheFirstFailure) {
  const Rgb blue{0, 128, 255};
  const Rgb red{255, 0, 0};
  const Rgb empty{255, 255, 255};
  // Range 0..3 at position 0, so the bar is still empty.
  dialog.vStartRunProgress(3);
  Settle();
  EXPECT_EQ(BarPixel(window(), 0.1), empty);
  // After device 0 with no failure, the position is 1 of 3: 0.1 is blue, while 0.5, past one
  // third, is still empty.
  dialog.vStepRunProgress(3, 0, false);
  Settle();
  EXPECT_EQ(BarPixel(window(), 0.1), blue);
  EXPECT_EQ(BarPixel(window(), 0.5), empty);
  // A failure turns the whole filled part red, including 0.1, and the fill reaches two thirds, so
  // 0.9 stays empty.
  dialog.vStepRunProgress(3, 1, true);
  Settle();
  EXPECT_EQ(BarPixel(window(), 0.1), red);
  EXPECT_EQ(BarPixel(window(), 0.5), red);
  EXPECT_EQ(BarPixel(window(), 0.9), empty);
  // The last device fills the bar; it stays red because the caller passes anyFailure as true.
  dialog.vStepRunProgress(3, 2, true);
  Settle();
  EXPECT_EQ(BarPixel(window(), 0.97), red);
}

TEST_F(FltkViewTest, AnEmptyRangeShowsAnEmptyBar) {
  // Range 0..0; a position of 1 beyond it still fills nothing, and the middle stays white.
  dialog.vStartRunProgress(0);
  view.SetProgressPosition(1);
  Settle();
  EXPECT_EQ(window().progressBar().FilledWidth(), 0);
  EXPECT_EQ(BarPixel(window(), 0.5), (Rgb{255, 255, 255}));
}

// Tab to Resacn and Enter: the real dialog rescans the simulated machine and
// stays open instead of taking the accept path.
TEST_F(FltkViewTest, EnterOnTheFocusedResacnRescansAndKeepsTheDialogOpen) {
  // A simulated machine with controllers on one bus, and a scratch directory for the history log
  // and the INI file.
  const sim::TestMachine machine(MachineJson(ControllersAtBuses(1)));
  const ScratchDirectory work;
  // The history goes to the scratch directory without echo; both settings are restored at the end
  // of the test.
  History().SetDirectory(work.dir());
  History().SetEcho(nullptr);
  // The rescan saves the INI file, so its path points into the scratch directory.
  SetFixedText(ini().iniPath, work.Path("584upd.ini"));

  // The ASSERT below confirms that Tab from this box lands on Resacn.
  Click(DevCheckBox(7));
  PressKey(window(), "Tab");
  ASSERT_EQ(Fl::focus(), &control(ControlId::kRescan));
  // Return on the focused push button presses it, which runs the real rescan.
  PressKey(window(), "Return");

  // The scan found one host, ticked its box, and left the bar at the last of its three steps.
  EXPECT_EQ(dialog.state().devices.uc584Host, 1);
  EXPECT_TRUE(view.IsChecked(DevCheckBox(0)));
  EXPECT_EQ(window().progressBar().position(), 3);
  // Pressing the button does not take the accept path, so the dialog has not ended.
  EXPECT_FALSE(dialog.ended());
  EXPECT_TRUE(window().shown());
  History().SetEcho(stdout);
  History().SetDirectory("");
}

TEST_F(FltkViewTest, RefusesToCloseWhileWorkIsInProgress) {
  // Disables the controls as a run does, Cancel and OK among them.
  dialog.vDisableDialogControls();
  // With Cancel disabled, Esc and the close request beep instead of cancelling; with OK disabled,
  // Return is ignored without a beep.
  PressKey(window(), "Escape");
  SendCloseRequest(window());
  PressKey(window(), "Return");
  EXPECT_FALSE(dialog.ended());
  EXPECT_TRUE(window().shown());
  EXPECT_GE(beeps, 2);  // Esc and the close box sound the warning
  // Every control that could change the run's inputs ignores the operator.
  Click(ControlId::kCheckUpdate);
  // The Update box ignores the click, so its flag stays 0.
  EXPECT_EQ(ini().update_qor_584_spi_flash_rom, 0);
}

// With nobody at work, Enter, Esc and the close box reach the dialog's
// accept and cancel paths.
class FltkWindowKeysTest : public ::testing::Test {
 protected:
  // Recorded events only count, so Enter and Esc reach OnAccept and OnCancel with nothing
  // disabled.
  void SetUp() override { view.ShowWindow(events); }
  FltkView view{[] {}};
  RecordedEvents events;
};

TEST_F(FltkWindowKeysTest, EnterAcceptsAlsoFromThePathEdit) {
  PressKey(view.window(), "Return");
  EXPECT_EQ(events.accepts, 1);
  // Clicking gives the edit the focus; Return there still accepts rather than staying in the
  // input.
  ClickWidget(view.window().pathEdit());
  PressKey(view.window(), "Return");
  EXPECT_EQ(events.accepts, 2);
  EXPECT_EQ(events.cancels, 0);
}

// As in a dialog, Enter presses the push button that has the focus; on a
// check box or in the path edit it is OK.
TEST_F(FltkWindowKeysTest, EnterPressesTheFocusedPushButtonElseAccepts) {
  FltkMainWindow& window = view.window();
  // Each case gives focus in one way and states which control should hold it and whether Return
  // presses it.
  const struct {
    const char* name;
    std::function<void()> giveFocus;
    ControlId focused;
    bool pressesIt;
  } cases[] = {
      {"Check FW after a click", [&] { ClickWidget(*window.Control(ControlId::kCheckFw)); },
       ControlId::kCheckFw, true},
      {"Resacn after Tab",
       [&] {
         // Clicking a device box first, so that Tab moves the focus to Resacn.
         ClickWidget(*window.Control(DevCheckBox(7)));
         PressKey(window, "Tab");
       },
       ControlId::kRescan, true},
      {"a check box after a click", [&] { ClickWidget(*window.Control(ControlId::kCheckErase)); },
       ControlId::kCheckErase, false},
      {"the path edit", [&] { ClickWidget(window.pathEdit()); }, ControlId::kFwPath, false},
  };
  for (const auto& c : cases) {
    c.giveFocus();
    ASSERT_EQ(Fl::focus(), window.Control(c.focused)) << c.name;
    // The click list and accept count are reset per case; cancels are not reset, since they must
    // stay 0 throughout.
    events.clicked.clear();
    events.accepts = 0;
    PressKey(window, "Return");
    // A focused push button is reported as a click with no accept; otherwise there is one accept
    // and no click.
    EXPECT_EQ(events.clicked, c.pressesIt ? std::vector<ControlId>{c.focused} : std::vector<ControlId>{})
        << c.name;
    EXPECT_EQ(events.accepts, c.pressesIt ? 0 : 1) << c.name;
    EXPECT_EQ(events.cancels, 0) << c.name;
  }
}

TEST_F(FltkWindowKeysTest, EscAndTheCloseBoxCancel) {
  PressKey(view.window(), "Escape");
  EXPECT_EQ(events.cancels, 1);
  // The window manager's close request is the second cancel.
  SendCloseRequest(view.window());
  EXPECT_EQ(events.cancels, 2);
  EXPECT_EQ(events.accepts, 0);
}

TEST_F(FltkWindowKeysTest, TypingInThePathEditReportsEachChange) {
  ClickWidget(view.window().pathEdit());
  // Keys are typed one at a time; each change is reported, and the last report holds the whole
  // text.
  TypeText(view.window(), "/tmp/a.rom");
  ASSERT_FALSE(events.edits.empty());
  EXPECT_EQ(events.edits.back(), "/tmp/a.rom");
  EXPECT_EQ(view.EditText(), "/tmp/a.rom");
}

TEST_F(FltkWindowKeysTest, ButtonsReportTheirClicks) {
  // The same six ids the dialog binds to its button handlers.
  for (ControlId id : {ControlId::kRescan, ControlId::kStart, ControlId::kCheckFw, ControlId::kClear,
                       ControlId::kSelectAll, ControlId::kFwBrowser}) {
    ClickWidget(*view.window().Control(id));
    ASSERT_FALSE(events.clicked.empty());
    EXPECT_EQ(events.clicked.back(), id);
  }
  // The right button is not a click.
  const std::size_t before = events.clicked.size();
  // An Escape press is queued so the test goes on after the right click; the click count must not
  // grow.
  Later([] { PressKeyHere("Escape"); });
  ClickWidget(*view.window().Control(ControlId::kStart), 3);
  EXPECT_EQ(events.clicked.size(), before);
}

TEST_F(FltkWindowKeysTest, SetEditTextDoesNotReportAnEdit) {
  // Setting the text from code must not call OnEditChanged, even after Settle has drawn it.
  view.SetEditText("/srv/fw/1300BC00.ROM");
  Settle();
  EXPECT_EQ(view.EditText(), "/srv/fw/1300BC00.ROM");
  EXPECT_TRUE(events.edits.empty());
}

TEST(FltkBusyNoticeTest, IsFoundAndClosedByItsTitle) {
  FltkView view([] {});
  // The notice's window title is its caption, so it is found and closed by that title.
  view.ShowBusyNotice(kBusyNoticeText, kBusyNoticeCaption);
  EXPECT_TRUE(IsOnScreen("tamseltool"));
  // The notice is the only window this test shows, so it is the first window.
  Fl_Window* notice = Fl::first_window();
  ASSERT_NE(notice, nullptr);
  // Child 0 is the message and child 1 the OK button.
  ASSERT_GE(notice->children(), 2);
  EXPECT_STREQ(notice->child(0)->label(),
               "Please wait until the tool finishes the scanning function. It may take a few moments.");
  EXPECT_STREQ(notice->child(1)->label(), "OK");
  // Returns true while the notice is open; the second call is false because no window has that
  // title any more.
  EXPECT_TRUE(view.CloseWindowByTitle("tamseltool"));
  Settle();
  EXPECT_FALSE(IsOnScreen("tamseltool"));
  EXPECT_FALSE(view.CloseWindowByTitle("tamseltool"));
}

TEST(FltkBusyNoticeTest, ClosedByTheOperatorFirstIsNotFoundLater) {
  FltkView view([] {});
  view.ShowBusyNotice(kBusyNoticeText, kBusyNoticeCaption);
  Fl_Window* notice = nullptr;
  // All windows are searched by label rather than taking the first.
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
    if (std::string(w->label()) == "tamseltool") {
      notice = w;
    }
  }
  ASSERT_NE(notice, nullptr);
  PressKey(*notice, "Return");  // its OK button
  EXPECT_FALSE(IsOnScreen("tamseltool"));
  // After the operator has closed it, closing by title finds nothing and reports false.
  EXPECT_FALSE(view.CloseWindowByTitle("tamseltool"));
}

}  // namespace
}  // namespace tamsel
