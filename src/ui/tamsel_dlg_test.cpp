/*
 * Tests of CTamselDlg driven through a FakeView that records progress steps, message boxes, beeps,
 * end results and control states, mostly over a simulated machine built from controller JSON.
 * DialogFixture moves the working directory into a scratch directory holding the built image,
 * points the state's ini and firmware paths there, silences the history echo and resets
 * g_iOverallPass; its destructor restores the directory, echo and flag. Scan repeats a scan's
 * steps so a test starts from a filled list before it clicks. The checks read back progress
 * colours, cell texts and colours, enable states, the written ini, result.log and the ending kind.
 */
#include "ui/tamsel_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "app/start_up.h"
#include "files/history_log.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/interrupt_request.h"
#include "platform/scratch_directory.h"
#include "platform/trace_capture.h"
#include "run/device_inventory.h"
#include "run/test_machine_json.h"
#include "sim/test_machine.h"
#include "ui/fake_view.h"

namespace tamsel {
namespace {

using C = ControlId;

// The dialog over a fake view, on a simulated machine, working in a scratch
// directory that holds the default image as "1300BC00.ROM".
class DialogFixture {
 public:
  explicit DialogFixture(const std::vector<ControllerJson>& controllers)
      : machine_(MachineJson(controllers)), dialog(view) {
    EXPECT_EQ(machine_.error(), "");
    // Saved so the destructor can return to it; otherwise later tests would run inside a scratch
    // directory that no longer exists.
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(work.dir());
    // Keeps history lines off the test output; the destructor sets the echo back to stdout.
    History().SetEcho(nullptr);
    const std::vector<uint8_t> image = BuildImage();
    work.Write("1300BC00.ROM", std::string(image.begin(), image.end()));
    ProductionState& state = dialog.state();
    // The state's paths point into the scratch directory, so Accept's ini and the runs' result.log
    // are written there and read back with work.Read.
    state.m_szStartDir = work.dir();
    SetFixedText(state.m_pINI.iniPath, work.Path("584upd.ini"));
    SetFixedText(state.m_pINI.load_fw, work.Path("1300BC00.ROM"));
    state.m_pINI.update_qor_584_spi_flash_rom = 1;
    // A global flag that lives across tests; it is reset here and in the destructor so one test's
    // verdict cannot reach the next one's result.log.
    g_iOverallPass = 0;
  }
  ~DialogFixture() {
    History().SetEcho(stdout);
    std::filesystem::current_path(previousDirectory_);
    g_iOverallPass = 0;
  }
  void Scan() {
    // Inventory first, then the box refresh, the list columns and the rows, so the rows are filled
    // from the devices just found.
    InitDevProcess(dialog.state().devices);
    dialog.vRefreshDevCheckBoxes(kDevBoxesAfterScan);
    dialog.vInitListColumns();
    vFillDeviceRows(dialog.state().devices, dialog);
  }

  ScratchDirectory work;

 private:
  sim::TestMachine machine_;
  std::filesystem::path previousDirectory_;

 public:
  // Declared after work and machine_ and before dialog: members are built in that order, so the
  // view exists when dialog takes a reference to it and outlives the dialog.
  FakeView view;
  CTamselDlg dialog;
};

std::vector<ControllerJson> SecondOfThreeFails() {
  std::vector<ControllerJson> controllers = ControllersAtBuses(3);
  // Only the controller at index 1 fails programming, so row 1 fails and rows 0 and 2 pass.
  controllers[1].faults = "\"program_fails\": true";
  return controllers;
}

TEST(TamselDlg, RunOfThreeWithTheSecondFailingStepsTheBarBlueRedRed) {
  DialogFixture fixture(SecondOfThreeFails());
  fixture.Scan();
  // Drops the steps Scan recorded, so only the run's steps are compared.
  fixture.view.progressSteps.clear();
  fixture.dialog.OnClicked(C::kStart);
  const Rgb blue = kProgressColor;
  const Rgb red = kProgressFailColor;
  // Range 0..3 for three devices. Trace: start at 0 blue; device 0 passes, 1 blue; device 1 fails,
  // 2 red; device 2 passes, but a failure was already seen, so 3 stays red.
  EXPECT_EQ(fixture.view.progressSteps,
            (std::vector<ProgressState>{{0, 3, blue, 0}, {0, 3, blue, 1}, {0, 3, red, 2}, {0, 3, red, 3}}));
  const CListCtrlEx& list = fixture.dialog.list();
  EXPECT_EQ(list.CellText(1, kStatusColumn), "Update SPI flash ROM fail.");
  EXPECT_EQ(list.PaintColors(1, kStatusColumn)->background, kFailColor);
  // A passing status cell gets kPassColor while the row's other cells keep the plain kCellColor.
  EXPECT_EQ(list.PaintColors(2, kStatusColumn)->background, kPassColor);
  EXPECT_EQ(list.PaintColors(2, 1)->background, kCellColor);
}

TEST(TamselDlg, CloseAndAcceptAreRefusedWhileARunWorks) {
  DialogFixture fixture(ControllersAtBuses(2));
  fixture.Scan();
  bool startEnabledDuringRun = true;
  // The action is called while the run is working, so Cancel, Accept and the untick arrive while
  // the controls are disabled.
  fixture.view.pendingActions.push_back([&] {
    fixture.dialog.OnCancel();
    fixture.dialog.OnAccept();
    startEnabledDuringRun = fixture.view.IsEnabled(C::kStart);
    fixture.view.SetChecked(DevCheckBox(1), false);  // cannot reach the flags: the box is disabled
  });
  fixture.dialog.OnClicked(C::kStart);
  EXPECT_EQ(fixture.view.beeps, 1);
  EXPECT_FALSE(fixture.dialog.ended());
  EXPECT_FALSE(startEnabledDuringRun);
  EXPECT_TRUE(fixture.view.IsEnabled(C::kStart));
  // Box 1 is ticked again when the run ends, and box 2 stays disabled because only two controllers
  // exist.
  EXPECT_TRUE(fixture.view.IsChecked(DevCheckBox(1)));  // ticked again after the run
  EXPECT_FALSE(fixture.view.IsEnabled(DevCheckBox(2)));

  // Once the run is over, the same Cancel ends the dialog and writes the "Fail" verdict.
  fixture.dialog.OnCancel();
  EXPECT_TRUE(fixture.dialog.ended());
  EXPECT_EQ(fixture.work.Read("result.log"), "Fail\r\n");  // an interactive run never sets the pass flag
  EXPECT_EQ(fixture.dialog.state().ending, RunEnding::kFailed);
}

TEST(TamselDlg, AcceptStoresTheSettingsAndEndsWithOk) {
  DialogFixture fixture(ControllersAtBuses(1));
  // A separate ini path, so the file Accept writes can be read back here.
  SetFixedText(fixture.dialog.state().m_pINI.iniPath, fixture.work.Path("kept.ini"));
  fixture.Scan();
  // The box is ticked before OnClicked, as the view does: the handler reads the new state from the
  // view.
  fixture.view.SetChecked(C::kCheckErase, true);
  fixture.dialog.OnClicked(C::kCheckErase);
  fixture.dialog.OnAccept();
  EXPECT_EQ(fixture.view.endResults, std::vector<int>{});  // not in the modal loop yet
  EXPECT_TRUE(fixture.dialog.ended());
  const std::string ini = fixture.work.Read("kept.ini");
  EXPECT_NE(ini.find("erase_all_content_of_spi_flash_rom_only=1"), std::string::npos);
  // The fixture set the update flag to 1; ticking Erase leaves it 0 in the stored file.
  EXPECT_NE(ini.find("update_qor_584_spi_flash_rom=0"), std::string::npos);
  // Accept ends the dialog without writing a verdict file.
  EXPECT_FALSE(std::filesystem::exists(fixture.work.Path("result.log")));
  EXPECT_EQ(fixture.dialog.state().ending, RunEnding::kAccepted);
}

// FW Browser: a chosen path becomes the designated file; a cancel or a
// failed chooser changes nothing and leaves its message trace.
TEST(TamselDlg, FileChooserOutcomes) {
  using O = FileChoice::Outcome;
  // The edit and load_fw both start at this path; every case but a chosen, non-empty path must
  // leave it there.
  const std::string before = "/srv/fw/old.rom";
  // The chooser's answer is kept as plain fields: GCC 12 at -O3 misreads a
  // table of nested aggregates holding strings as used uninitialised.
  const struct {
    const char* name;
    O outcome;
    const char* path;
    int errorCode;
    std::string designated;
    std::string trace;  // "" when none is written
  } cases[] = {
      {"chosen", O::kChosen, "/srv/fw/new.rom", 0, "/srv/fw/new.rom", ""},
      {"confirmed without a path", O::kChosen, "", 0, before, ""},
      {"cancelled", O::kCancelled, "", 0, before, ""},
      {"cancelled still naming a path", O::kCancelled, "/srv/fw/half.rom", 2, before,
       "OnBnClickedButtonSaveini: strCopyTestFilePath:/srv/fw/half.rom, dwErrorCode 2"},
      {"chooser failed", O::kFailed, "", 12, before, "OnBnClickedButtonSaveini: dwErrorCode 12"},
  };
  // Each case uses a fresh view and dialog, with no machine, scan or directory change, since only
  // the chooser is involved.
  for (const auto& c : cases) {
    FakeView view;
    CTamselDlg dialog(view);
    view.SetEditText(before);
    SetFixedText(dialog.state().m_pINI.load_fw, before);
    view.fileChoice = FileChoice{c.outcome, c.path, c.errorCode};
    const TraceCapture trace(3);
    dialog.OnClicked(C::kFwBrowser);
    EXPECT_EQ(view.EditText(), c.designated) << c.name;
    EXPECT_EQ(FixedTextString(dialog.state().m_pINI.load_fw), c.designated) << c.name;
    if (c.trace.empty()) {
      EXPECT_EQ(trace.lines(), std::vector<std::string>{}) << c.name;
    } else {
      ASSERT_EQ(trace.lines().size(), 1u) << c.name;
      // The trace line carries the handler's name and a number, then the text, which ends_with
      // compares exactly.
      EXPECT_TRUE(
          std::regex_match(trace.lines()[0], std::regex("MSG::CTamselDlg::OnBnClickedButtonFwpath:\\d+: .*")))
          << trace.lines()[0];
      EXPECT_TRUE(trace.lines()[0].ends_with(": " + c.trace)) << trace.lines()[0];
    }
  }
}

TEST(TamselDlg, TheWindowMenusAboutItemShowsTheAboutBox) {
  DialogFixture fixture(ControllersAtBuses(1));
  // The About box is shown once and does not end the dialog.
  fixture.dialog.OnAbout();
  EXPECT_EQ(fixture.view.aboutBoxesShown(), 1);
  EXPECT_FALSE(fixture.dialog.ended());
}

TEST(TamselDlg, RescanEndsWithTheBarFullAndBlue) {
  DialogFixture fixture(ControllersAtBuses(2));
  fixture.Scan();
  fixture.view.SetChecked(DevCheckBox(0), false);
  // Unticking box 0 clears DEV[0]; the rescan ticks the box and sets the flag to 1 again.
  fixture.dialog.OnClicked(DevCheckBox(0));
  EXPECT_EQ(fixture.dialog.state().m_pINI.DEV[0], 0);
  fixture.dialog.OnClicked(C::kRescan);
  const std::vector<ProgressState> expected = {{0, 3, kProgressColor, 0},
                                               {0, 3, kProgressColor, 1},
                                               {0, 3, kProgressColor, 2},
                                               {0, 3, kProgressColor, 3}};
  // The rescan's bar stays blue for all four steps and ends at its top, 3.
  EXPECT_EQ(fixture.view.progressSteps, expected);
  EXPECT_EQ(fixture.dialog.state().m_pINI.DEV[0], 1);
  EXPECT_TRUE(fixture.view.IsChecked(DevCheckBox(0)));
  EXPECT_EQ(fixture.dialog.list().RowCount(), 2);
}

TEST(TamselDlg, ClearAndSelectAll) {
  DialogFixture fixture(ControllersAtBuses(2));
  fixture.Scan();
  // Set by hand for a device that does not exist, so Clear is seen zeroing every flag and not just
  // the present ones.
  fixture.dialog.state().m_pINI.DEV[5] = 1;
  fixture.dialog.OnClicked(C::kClear);
  for (int n = 0; n < 16; ++n) {
    EXPECT_FALSE(fixture.view.IsChecked(DevCheckBox(n))) << n;
    EXPECT_FALSE(fixture.view.IsEnabled(DevCheckBox(n))) << n;
    EXPECT_EQ(fixture.dialog.state().m_pINI.DEV[static_cast<std::size_t>(n)], 0) << n;
  }
  fixture.dialog.state().m_pINI.DEV[5] = 1;
  // Select All ticks and enables only present devices: box 5 stays unticked while the DEV[5] flag
  // set above is kept at 1.
  fixture.dialog.OnClicked(C::kSelectAll);
  EXPECT_TRUE(fixture.view.IsChecked(DevCheckBox(1)));
  EXPECT_TRUE(fixture.view.IsEnabled(DevCheckBox(1)));
  EXPECT_FALSE(fixture.view.IsChecked(DevCheckBox(5)));
  EXPECT_EQ(fixture.dialog.state().m_pINI.DEV[5], 1);
}

TEST(TamselDlg, ListRowsAreClampedAndCellTextsCut) {
  FakeView view;
  CTamselDlg dialog(view);
  dialog.vInitListColumns();
  uint8_t count = 20;
  // The count is passed by reference: 20 is clamped to 16 and written back.
  dialog.vResetListRows(count);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(dialog.list().RowCount(), 16);
  EXPECT_EQ(dialog.list().CellText(15, 0), "15");
  dialog.vSetListCell(3, 5, std::string(200, 'x'));
  // 200 characters are cut to kCellTextMaxLength, 126.
  EXPECT_EQ(dialog.list().CellText(3, 5), std::string(126, 'x'));
  count = 0;
  dialog.vResetListRows(count);
  // A count of 0 still leaves one row, labelled "0".
  EXPECT_EQ(dialog.list().RowCount(), 1);
  EXPECT_EQ(dialog.list().CellText(0, 0), "0");
  // The placeholder row's status cell is not painted with the plain cell colour.
  EXPECT_FALSE(dialog.list().PaintColors(0, 5).has_value() &&
               dialog.list().PaintColors(0, 5)->background == kCellColor);
}

TEST(TamselDlg, EnablingSyncsTheUpdateBoxesFromTheFlags) {
  FakeView view;
  CTamselDlg dialog(view);
  dialog.state().m_pINI.update_qor_584_spi_flash_rom = 1;
  dialog.state().m_pINI.dont_update_firmware_record_table = 1;
  dialog.vDisableDialogControls();
  EXPECT_FALSE(view.IsEnabled(C::kOk));
  EXPECT_FALSE(view.IsEnabled(DevCheckBox(15)));
  // Disabling leaves the device list enabled, so it can still be scrolled and read during a run.
  EXPECT_TRUE(view.IsEnabled(C::kDeviceList));
  dialog.vEnableDialogControls();
  EXPECT_TRUE(view.IsEnabled(C::kCancel));
  EXPECT_FALSE(view.IsEnabled(DevCheckBox(15)));  // left to vRefreshDevCheckBoxes
  EXPECT_TRUE(view.IsChecked(C::kCheckUpdate));
  EXPECT_TRUE(view.IsChecked(C::kCheckFwRecTable));
  // Each update box mirrors its flag: the two flags set to 1 show ticked, the custom table flag
  // left at 0 shows unticked.
  EXPECT_FALSE(view.IsChecked(C::kCheckCustTable));
}

TEST(TamselDlg, NoControllerLeavesTheDialogToAnOperatorOnlyWhenOneCanSeeIt) {
  for (const bool interactive : {true, false}) {
    // No controllers, run once with an interactive view and once headless.
    DialogFixture fixture({});
    fixture.view.interactive = interactive;
    fixture.dialog.DoModal({});
    ASSERT_FALSE(fixture.view.messages.empty());
    EXPECT_EQ(fixture.view.messages.back().text, "Can not find QOR584x !!\r\n");
    // An interactive view's loop is entered (the fake's loop answers with
    // Cancel); the headless case ends in start-up already.
    EXPECT_EQ(fixture.view.endResults.size(), interactive ? 1u : 0u);
    EXPECT_TRUE(fixture.dialog.ended());
    EXPECT_EQ(fixture.work.Read("result.log"), "Fail\r\n") << interactive;
    EXPECT_EQ(fixture.view.title(), "QOR584x Mass Production Tool Ver 2, 0, 5, 1");
    EXPECT_EQ(fixture.dialog.list().CellText(0, 1), "na");
  }
}

// The driver did not load, so no controller was found: no Dev box can be
// ticked, and the list shows its column titles over the placeholder row.
TEST(TamselDlg, AfterTheDriverFailedNoDevBoxCanBeTickedAndTheListHasItsTitles) {
  ScratchDirectory work;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(work.dir());
  History().SetEcho(nullptr);
  // With no hardware platform bound, the driver load fails during start-up.
  BindHardwarePlatform(nullptr);
  FakeView view;
  CTamselDlg dialog(view);

  // Start-up runs without DoModal, so no event loop is entered and the state is checked as
  // start-up leaves it.
  RunStartUp({}, dialog.state(), dialog);

  ASSERT_FALSE(view.messages.empty());
  EXPECT_TRUE(view.messages.back().text.starts_with("LoadQorIODriver Error !!")) << view.messages.back().text;
  for (int n = 0; n < 16; ++n) {
    EXPECT_FALSE(view.IsEnabled(DevCheckBox(n))) << n;
    EXPECT_FALSE(view.IsChecked(DevCheckBox(n))) << n;
  }
  // The list still gets its eight columns and one placeholder row.
  EXPECT_EQ(dialog.list().columns().size(), 8u);
  EXPECT_EQ(dialog.list().RowCount(), 1);
  EXPECT_EQ(dialog.list().CellText(0, 1), "na");
  History().SetEcho(stdout);
  std::filesystem::current_path(previous);
}

// An interrupt while the dialog waits for an operator ends it through the
// Cancel path (a "Fail" verdict); while a scan or run works (Cancel is
// disabled) the work's own end comes first.
TEST(TamselDlg, AnInterruptWhileWaitingForAnOperatorEndsThroughCancel) {
  DialogFixture fixture({});
  fixture.Scan();
  // Clears any interrupt left by an earlier test; the last line clears this test's own so the next
  // test does not see it.
  ForgetInterrupts();
  fixture.dialog.OnIdle();
  EXPECT_FALSE(fixture.dialog.ended()) << "no interrupt yet";
  RequestInterrupt();
  // Disabling the controls stands for a scan or run in progress: OnIdle keeps the interrupt
  // pending.
  fixture.dialog.vDisableDialogControls();
  fixture.dialog.OnIdle();
  EXPECT_FALSE(fixture.dialog.ended()) << "work in progress";
  fixture.dialog.vEnableDialogControls();
  // Once the controls are enabled again, the pending interrupt takes the Cancel path and writes
  // the "Fail" verdict.
  fixture.dialog.OnIdle();
  EXPECT_TRUE(fixture.dialog.ended());
  EXPECT_EQ(fixture.work.Read("result.log"), "Fail\r\n");
  ForgetInterrupts();
}

}  // namespace
}  // namespace tamsel
