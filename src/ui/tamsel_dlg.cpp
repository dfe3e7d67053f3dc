/*
 * Holds the main dialog's logic between the shared state and an abstract View. The view reports
 * clicks, edits, keys and idle time as DialogEvents. OnClicked routes each one to an operation
 * rule, a device selection flag or a button handler, and these update the INI settings or call the
 * scan and run routines. Output goes back through the view: list cells, the progress bar, message
 * boxes and the busy notice. DoModal runs start-up before any event loop. EndDialog records the
 * result, and it stops the view's loop only while RunModal is running.
 */
#include "ui/tamsel_dlg.h"

#include <array>
#include <cstdio>

#include "app/start_up.h"
#include "files/file_access.h"
#include "files/firmware_check.h"
#include "files/history_log.h"
#include "platform/interrupt_request.h"
#include "platform/trace.h"
#include "run/device_inventory.h"
#include "run/dialog_endings.h"
#include "run/firmware_check_setting.h"
#include "run/run_controller.h"
#include "ui/busy_controls.h"
#include "ui/device_check_boxes.h"
#include "ui/operation_rules.h"

namespace tamsel {

namespace {

// The routine name and thread state that vCloseWarnThread writes into its traces.
constexpr const char* kCloseRoutine = "CTamselDlg::vCloseWarnThread";
constexpr uint32_t kThreadStillActive = 259;
// A rescan advances the progress bar through positions 0 to 3 of this range.
constexpr int kRescanSteps = 3;

// Column captions and pixel widths of the device list, in order; Status is the last of the eight.
const std::vector<ListColumn> kListColumns = {
    {"H#", 50},       {"Bus", 40},       {"Dev", 40},      {"Fun", 40},
    {"FW ver.", 150}, {"SPI Name", 150}, {"Capacity", 70}, {"Status", 255},
};

using ButtonHandler = void (CTamselDlg::*)();

// Ties a push button's id to the member function that OnClicked calls for it.
struct ButtonBinding {
  ControlId id;
  ButtonHandler handler;
};

constexpr std::array<ButtonBinding, 6> kButtons = {{
    {ControlId::kFwBrowser, &CTamselDlg::OnBnClickedButtonFwpath},
    {ControlId::kStart, &CTamselDlg::OnBnClickedButtonStart},
    {ControlId::kRescan, &CTamselDlg::OnBnClickedButtonRescan},
    {ControlId::kCheckFw, &CTamselDlg::OnBnClickedButtonCheckFw},
    {ControlId::kClear, &CTamselDlg::OnBnClickedButtonClear},
    {ControlId::kSelectAll, &CTamselDlg::OnBnClickedButtonSelectAll},
}};

// The device whose check box the control is, or -1.
int DevBoxIndex(ControlId id) {
  // Linear search over every device box id; any other control gives -1.
  for (int n = 0; n < static_cast<int>(kMaxDevices); ++n) {
    if (DevCheckBox(n) == id) {
      return n;
    }
  }
  return -1;
}

}  // namespace

// The list is attached at construction, so each later RefreshList call draws this dialog's rows.
CTamselDlg::CTamselDlg(View& view) : view_(view) {
  view_.AttachList(list_);
}

int CTamselDlg::DoModal(const std::vector<std::string>& arguments) {
  RunStartUp(arguments, state_, *this);
  // Start-up may already have called EndDialog; the loop is then skipped and the stored result
  // returned.
  if (ended_) {
    return result_;
  }
  // inModalLoop_ tells EndDialog whether a view loop is running that must be told to stop.
  inModalLoop_ = true;
  const int result = view_.RunModal(*this);
  inModalLoop_ = false;
  // A result stored by EndDialog wins; otherwise the loop's own value is used, for example
  // kClosedResult when the window was closed without EndDialog.
  return ended_ ? result_ : result;
}

// The count is passed by reference and capped at kMaxDevices in place, so the caller sees the
// capped value; zero devices still gives one row, labelled "0".
void CTamselDlg::vResetListRows(uint8_t& uc584Host) {
  list_.DeleteAllRows();
  if (uc584Host == 0) {
    list_.InsertRow("0");
  } else {
    if (uc584Host > kMaxDevices) {
      uc584Host = static_cast<uint8_t>(kMaxDevices);
    }
    for (int row = 0; row < uc584Host; ++row) {
      list_.InsertRow(std::to_string(row));
    }
  }
  view_.RefreshList();
}

// Text is cut to kCellTextMaxLength, and the list is redrawn after each cell.
void CTamselDlg::SetCell(int row, int column, const std::string& text, Rgb background) {
  list_.SetCellBackground(row, column, background);
  list_.SetCellText(row, column, text.substr(0, kCellTextMaxLength));
  view_.RefreshList();
}

void CTamselDlg::vSetListCell(int row, int column, const std::string& text) {
  SetCell(row, column, text, kCellColor);
}

void CTamselDlg::vSetStatusCellPass(int row, const std::string& text) {
  SetCell(row, kStatusColumn, text, kPassColor);
}

void CTamselDlg::vSetStatusCellFail(int row, const std::string& text) {
  SetCell(row, kStatusColumn, text, kFailColor);
}

// RefreshDevSelection works out the box states for the mode from the scanned devices and the DEV
// flags, and ApplyDevBoxStates pushes them to the view.
void CTamselDlg::vRefreshDevCheckBoxes(int mode) {
  ApplyDevBoxStates(RefreshDevSelection(mode, state_.devices, state_.m_pINI.DEV), view_);
}

void CTamselDlg::vDisableDialogControls() {
  for (ControlId id : ControlsDisabledDuringWork()) {
    view_.SetEnabled(id, false);
  }
}

// After re-enabling, SyncUpdateBoxes brings the update boxes back in line with the settings rather
// than leaving them all enabled.
void CTamselDlg::vEnableDialogControls() {
  for (ControlId id : ControlsEnabledAfterWork()) {
    view_.SetEnabled(id, true);
  }
  SyncUpdateBoxes(view_, state_.m_pINI);
}

// The range is set before the position, so the position is measured against the new range.
void CTamselDlg::SetProgress(int high, Rgb color, int position) {
  view_.SetProgressRange(0, high);
  view_.SetProgressColor(color);
  view_.SetProgressPosition(position);
}

void CTamselDlg::vStartRunProgress(int deviceCount) {
  SetProgress(deviceCount, kProgressColor, 0);
}

// Position is one past the index, so finishing device 0 of 3 fills one third; the colour depends
// only on anyFailure.
void CTamselDlg::vStepRunProgress(int deviceCount, int deviceIndex, bool anyFailure) {
  SetProgress(deviceCount, anyFailure ? kProgressFailColor : kProgressColor, deviceIndex + 1);
}

void CTamselDlg::vPumpMessages() {
  view_.PumpMessages();
}

void CTamselDlg::ShowWarning(const std::string& text) {
  view_.ShowMessageBox(text, kStandardCaption, MessageIcon::kExclamation);
}

void CTamselDlg::ShowMessage(const OperatorMessage& message) {
  view_.ShowMessageBox(message.text, message.caption, MessageIcon::kExclamation);
}

// Both the flag and the result are kept, so DoModal can return the result whether or not the loop
// was running.
void CTamselDlg::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  if (inModalLoop_) {
    view_.EndDialog(result);
  }
}

void CTamselDlg::SetWindowTitle(const std::string& title) {
  view_.SetTitle(title);
}

void CTamselDlg::HideWindow() {
  view_.Hide();
}

void CTamselDlg::ShowInformation(const std::string& text) {
  view_.ShowMessageBox(text, kStandardCaption, MessageIcon::kInformation);
}

void CTamselDlg::StartBusyNotice() {
  view_.ShowBusyNotice(kBusyNoticeText, kBusyNoticeCaption);
  // The flag lets vCloseWarnThread write its traces only for a notice this dialog started.
  busyNoticeStarted_ = true;
}

void CTamselDlg::vCloseWarnThread() {
  // The close is attempted even without a started notice; wasOpen is false once the operator has
  // already closed it.
  const bool wasOpen = view_.CloseWindowByTitle(kBusyNoticeCaption);
  if (!busyNoticeStarted_) {
    return;
  }
  // The view ends the notice (with its thread, where it has one); the traces
  // tell the thread's state as the close request found it: still active
  // when the notice was open, returned when the operator had closed it.
  TraceMessage("%s:%d: Suspend the thread.", kCloseRoutine, 3532);
  // Reports kThreadStillActive when the notice was still open, else 0.
  TraceMessage("%s:%d: Get the exit code of thread % 08d", kCloseRoutine, 3534,
               static_cast<int>(wasOpen ? kThreadStillActive : 0));
  TraceMessage("%s:%d: Terminate the thread.", kCloseRoutine, 3536);
  // Cleared so that a second close writes no traces.
  busyNoticeStarted_ = false;
}

void CTamselDlg::SetFwPathEdit(const std::string& text) {
  view_.SetEditText(text);
}

// Erase and register-table boxes are ticked only for a setting of exactly 1.
void CTamselDlg::ApplyOperationBoxesFromSettings() {
  view_.SetChecked(ControlId::kCheckErase, state_.m_pINI.erase_all_content_of_spi_flash_rom_only == 1);
  view_.SetChecked(ControlId::kCheckRegTable,
                   state_.m_pINI.update_qor_584_spi_flash_rom_register_table_only == 1);
  SyncUpdateBoxes(view_, state_.m_pINI);
}

void CTamselDlg::vInitListColumns() {
  list_.InsertColumns(kListColumns);
  view_.RefreshList();
}

void CTamselDlg::RequestQuit(int exitCode) {
  // Stored first because EndDialog may stop the loop at once, and CTamsel reads this code after
  // DoModal returns.
  requestedExitCode_ = exitCode;
  EndDialog(kDialogCancel);
}

void CTamselDlg::TakeCancelPath() {
  vCancelPath(state_);
  EndDialog(kDialogCancel);
}

// Silent mode or a lost display means no operator can answer the dialog.
bool CTamselDlg::CanLeaveToOperator() const {
  return !state_.options.m_bSilent && view_.IsInteractive();
}

// The checked state is read after the click, so the rule lookup and the DEV flag see the box's new
// state; ids with no rule, box or binding are ignored.
void CTamselDlg::OnClicked(ControlId id) {
  if (const OperationRule* rule = FindOperationRule(id, view_.IsChecked(id))) {
    ApplyOperationRule(*rule, view_, state_.m_pINI);
    return;
  }
  if (const int device = DevBoxIndex(id); device >= 0) {
    state_.m_pINI.DEV[static_cast<std::size_t>(device)] = view_.IsChecked(id) ? 1 : 0;
    return;
  }
  for (const ButtonBinding& button : kButtons) {
    if (button.id == id) {
      (this->*button.handler)();
      return;
    }
  }
}

void CTamselDlg::OnEditChanged(const std::string& text) {
  // The path is cut to kCellTextMaxLength before it is stored.
  SetFixedText(state_.m_pINI.load_fw, text.substr(0, kCellTextMaxLength));
}

void CTamselDlg::OnAccept() {
  // While work disables OK, Enter is ignored silently; Cancel sounds a warning instead.
  if (!view_.IsEnabled(ControlId::kOk)) {
    return;
  }
  vAcceptPath(state_);
  EndDialog(kDialogOk);
}

void CTamselDlg::OnCancel() {
  if (!view_.IsEnabled(ControlId::kCancel)) {
    view_.Beep();
    return;
  }
  TakeCancelPath();
}

void CTamselDlg::OnIdle() {
  // An interrupt is taken only once, and only while Cancel is enabled, which means nobody is
  // scanning or running.
  if (!InterruptRequested() || interruptTaken_ || !view_.IsEnabled(ControlId::kCancel)) {
    return;  // a scan or run in progress ends through its own end
  }
  interruptTaken_ = true;
  vWriteHistory("%s", "Interrupted while waiting for an operator: the window is closed through Cancel.");
  TakeCancelPath();
}

void CTamselDlg::OnAbout() {
  view_.ShowAboutBox();
}

void CTamselDlg::OnBnClickedButtonFwpath() {
  constexpr const char* kRoutine = "CTamselDlg::OnBnClickedButtonFwpath";
  // The file dialog opens in the start directory with a "*.*" pattern and an all-files filter.
  const FileChoice choice = view_.ChooseFile("", "(*.*)|*.*||", JoinPath(state_.m_szStartDir, "*.*"));
  switch (choice.outcome) {
    case FileChoice::Outcome::kChosen:
      // A choice with an empty path leaves the edit and the setting unchanged.
      if (!choice.path.empty()) {
        view_.SetEditText(choice.path);
        SetFixedText(state_.m_pINI.load_fw, choice.path);
      }
      break;
    case FileChoice::Outcome::kCancelled:
      // A cancel only writes a trace, and only when the view returned a path.
      if (!choice.path.empty()) {
        TRACE_MSG(kRoutine, "OnBnClickedButtonSaveini: strCopyTestFilePath:%s, dwErrorCode %d",
                  choice.path.c_str(), choice.errorCode);
      }
      break;
    case FileChoice::Outcome::kFailed:
      TRACE_MSG(kRoutine, "OnBnClickedButtonSaveini: dwErrorCode %d", choice.errorCode);
      break;
  }
}

void CTamselDlg::OnBnClickedButtonStart() {
  ::tamsel::OnBnClickedButtonStart(state_, *this);
}

void CTamselDlg::OnBnClickedButtonRescan() {
  // The settings are saved to the INI path before the scan, and controls stay disabled while
  // InitDevProcess runs.
  SetProgress(kRescanSteps, kProgressColor, 0);
  StoreINIFile(FixedTextString(state_.m_pINI.iniPath), state_.m_pINI);
  vDisableDialogControls();
  SetProgress(kRescanSteps, kProgressColor, 1);
  InitDevProcess(state_.devices);
  SetProgress(kRescanSteps, kProgressColor, 2);
  vEnableDialogControls();
  // The device boxes and list rows are refilled from the scan, and the bar then reaches 3 of 3.
  vRefreshDevCheckBoxes(kDevBoxesAfterScan);
  vFillDeviceRows(state_.devices, *this);
  SetProgress(kRescanSteps, kProgressColor, 3);
}

void CTamselDlg::OnBnClickedButtonCheckFw() {
  CheckFWBIN(1, FirmwareCheckSettingFor(state_), state_.firmware, this);
}

void CTamselDlg::OnBnClickedButtonClear() {
  // Clear and Select All differ only in the mode passed to vRefreshDevCheckBoxes.
  vRefreshDevCheckBoxes(kDevBoxesClear);
}

void CTamselDlg::OnBnClickedButtonSelectAll() {
  vRefreshDevCheckBoxes(kDevBoxesSelectAll);
}

}  // namespace tamsel
