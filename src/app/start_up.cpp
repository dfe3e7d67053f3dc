#include "app/start_up.h"

#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/exit_code.h"
#include "app/known_options.h"
#include "files/embedded_files.h"
#include "files/file_access.h"
#include "files/history_log.h"
#include "files/result_files.h"
#include "hw/hardware_operations.h"
#include "image/version_limit.h"
#include "platform/console.h"
#include "platform/failure_report.h"
#include "platform/hardware_platform.h"
#include "platform/instance_lock.h"
#include "platform/native_path.h"
#include "platform/trace.h"
#include "run/device_inventory.h"
#include "run/run_controller.h"

namespace tamsel {

std::string g_strInitCmd;

namespace {

constexpr const char* kRoutine = "CTamselDlg::OnInitDialog";

// The settings file's path as the record keeps it: the full path when it fits
// the record's 254 characters, else the bare name, which names the same file
// because the working directory is the start-up directory.
std::string RecordedIniPath(const std::string& fullPath) {
  return fullPath.size() <= kFixedTextMaxLength ? fullPath : std::string(kIniFileName);
}

// Sets the trace level from /DBG, taking the option out of the text.
void ApplyTraceLevel(std::string& text) {
  std::string level;
  if (GetOptionValue(text, "/DBG", level)) {
    g_nDebugLevel = vCharToHex(level) & 0xFF;
  }
}

void ShowUsage(StartUpDialog& dialog) {
  dialog.ShowInformation(kUsageText);
  dialog.RequestQuit(kExitUsageShown);
}

// One instance per machine. A start while another instance works on the same
// machine ends here, before anything is written (no history line, no carried
// file, no verdict), except that /? still shows its usage. False when
// start-up ends here.
bool TakeInstanceLock(ProductionState& state, StartUpDialog& dialog) {
  const HardwarePlatform* platform = BoundHardwarePlatform();
  const std::string name = platform != nullptr ? platform->InstanceLockName() : std::string();
  if (name.empty()) {
    return true;  // a platform that drives no machine of its own
  }
  InstanceLockAttempt attempt = TryLockInstance(name);
  if (attempt.lock) {
    state.instanceLock = std::move(attempt.lock);
    return true;
  }
  if (HasOption(g_strInitCmd, "/?")) {
    ShowUsage(dialog);
    return false;
  }
  std::string levelText = g_strInitCmd;  // the refusal's trace honours /DBG already
  ApplyTraceLevel(levelText);
  const std::string text = attempt.heldElsewhere
                               ? "Another TamselWin is already working on this machine (it holds " + name +
                                     "); this start changes nothing."
                               : "Cannot take the instance lock " + name + ": " +
                                     SystemErrorText(attempt.error) + "; this start changes nothing.";
  ReportFailure(kRoutine, __LINE__, text);
  if (dialog.CanLeaveToOperator()) {
    dialog.ShowWarning(text);
  }
  dialog.RequestQuit(kExitAnotherInstance);
  return false;
}

// The command-line text, the instance lock, the console, /?, /S and /DBG.
// False when start-up ends here (usage shown, or another instance runs).
bool ReadEarlyOptions(const std::vector<std::string>& arguments, ProductionState& state,
                      StartUpDialog& dialog) {
  g_strInitCmd = BuildInitCmd(arguments);
  vDEBUG_Initial_printf();
  ToUpperAscii(g_strInitCmd);
  if (!TakeInstanceLock(state, dialog)) {
    return false;
  }
  if (HasOption(g_strInitCmd, "/CMD")) {
    state.options.m_bCmdMode = true;
    if (OpenCommandConsole()) {
      vWriteHistory("==== Console initialized successfully! ==== \n");
    }
    vWriteHistory("g_strInitCmd=[%s]\n", g_strInitCmd.c_str());
    RemoveOption(g_strInitCmd, "/CMD", true);
  }
  if (HasOption(g_strInitCmd, "/?")) {
    ShowUsage(dialog);
    return false;
  }
  if (HasOption(g_strInitCmd, "/S")) {
    state.options.m_bSilent = true;
    dialog.HideWindow();
    RemoveOption(g_strInitCmd, "/S", true);
  }
  ApplyTraceLevel(g_strInitCmd);
  return true;
}

// A working directory whose name the system's narrow calls cannot spell
// (Windows: a character the ANSI code page lacks) would put every record and
// carried file in another place, or none: the start is refused before the
// carried files are written. False then.
bool StartDirectoryCanBeNamed(StartUpDialog& dialog) {
  if (CurrentDirectoryHasANarrowName()) {
    return true;
  }
  const std::string text = "The name of the working directory (" + CurrentDirectory() +
                           ") has characters the system's code page for programs cannot write, so no file "
                           "there can be named; start TamselWin in a folder whose name it can write, or set "
                           "the system's language for non-Unicode programs to the folder name's. This start "
                           "changes nothing.";
  ReportFailure(kRoutine, __LINE__, text);
  if (dialog.CanLeaveToOperator()) {
    dialog.ShowWarning(text);
  }
  dialog.RequestQuit(kExitUnnamableDirectory);
  return false;
}

// Deletes the verdict of an earlier start. One that stays is reported: a
// script must not take it for this start's verdict.
void DeleteOldVerdict(const std::string& directory) {
  const std::string path = JoinPath(directory, kResultFileName);
  int error = 0;
  if (!DeleteFileIfPresent(path, error)) {
    ReportFailure(kRoutine, __LINE__,
                  "Cannot delete " + path + " left from an earlier start: " + SystemErrorText(error));
  }
}

// The start-up directory, file-check status, old verdict gone,
// settings read.
void ReadSettings(ProductionState& state) {
  state.m_szStartDir = CurrentDirectory();
  state.firmware.iCheckFwStatus = kCheckFwNotChecked;
  DeleteOldVerdict(state.m_szStartDir);
  const std::string iniPath = JoinPath(state.m_szStartDir, kIniFileName);
  LoadINIFile(iniPath, state.m_pINI, state.restriction);
  SetFixedText(state.m_pINI.iniPath, RecordedIniPath(iniPath));
}

// Ends a start refused for an option's value with exit code 18, before
// anything is written out: the driver unloaded, and the verdict of an
// earlier start deleted as every start deletes it, so that no script takes
// it for this start's.
void EndRefusedStart(StartUpDialog& dialog) {
  DeleteOldVerdict(CurrentDirectory());
  UnloadQorIODriver();
  dialog.RequestQuit(kExitQuitRequested);
}

// Refuses an option's value: the reason goes to standard error and the error
// trace, and into a box when someone can see it.
void RefuseOptionValue(const std::string& text, StartUpDialog& dialog) {
  ReportFailure(kRoutine, __LINE__, text);
  if (dialog.CanLeaveToOperator()) {
    dialog.ShowWarning(text);
  }
  EndRefusedStart(dialog);
}

// /J:n, taken out of the text before /L takes its version. A malformed or
// out-of-range count ends start-up before anything is worked on: guessing
// another count would run the line in a way nobody asked for. False then.
bool ReadJobCount(ProductionState& state, StartUpDialog& dialog) {
  std::string value;
  const bool given = GetOptionValue(g_strInitCmd, "/J:", value);
  if (given) {
    g_strInitCmd = TrimmedText(g_strInitCmd);
  }
  if ((!given || ParseJobCount(value, kMaxJobs, state.options.jobs)) && !HasOption(g_strInitCmd, "/J")) {
    return true;
  }
  RefuseOptionValue("Invalid /J option [" + (given ? "/J:" + value : std::string("/J")) +
                        "]: give the number of devices to work on at once as /J:n, n from 1 to " +
                        std::to_string(kMaxJobs) + "; this start changes nothing.",
                    dialog);
  return false;
}

// /L: everything left of the text is the version ("/L:VERSION" is read like
// the other options' colon form). It must be a version the restriction can
// match; it is put over the settings file's restriction once that is read.
// False when start-up ends here.
bool ReadRestrictionVersion(ProductionState& state, StartUpDialog& dialog) {
  if (!HasOption(g_strInitCmd, "/L")) {
    return true;
  }
  RemoveOption(g_strInitCmd, "/L", true);
  std::string version = g_strInitCmd;
  if (version.starts_with(':')) {
    version = TrimmedText(std::string_view(version).substr(1));
  }
  ToUpperAscii(version);
  if (version.empty()) {
    dialog.ShowWarning("Please Input FW Version!!\r\n");
    EndRefusedStart(dialog);
    return false;
  }
  if (!IsRestrictionVersion(version)) {
    RefuseOptionValue("Invalid /L version [" + version +
                          "]: give the firmware version the flash holds as 12 hexadecimal digits, X "
                          "standing for any one (/L 25061300BC00 or /L:2506XX00BC00); this start "
                          "changes nothing.",
                      dialog);
    return false;
  }
  state.options.limitVersion = version;
  return true;
}

// /O, /C:, /P, /A, /J:n, /FAST and /L. False when start-up ends here (/L
// without a version or with one it cannot match, a bad /J:n).
bool ReadLateOptions(ProductionState& state, StartUpDialog& dialog) {
  TakeTableOptions(g_strInitCmd, state.options);
  return ReadJobCount(state, dialog) && ReadRestrictionVersion(state, dialog);
}

// Text no option took ends the start before anything is written: a path, a
// misspelt option or a value without its option must never start a
// production run. The usage names the arguments that hold it, as given.
// False when start-up ends here.
bool AllTextUnderstood(const std::vector<std::string>& arguments, const ProductionState& state,
                       StartUpDialog& dialog) {
  if (state.options.limitVersion || TrimmedText(g_strInitCmd).empty()) {
    return true;
  }
  std::vector<std::string> named = ArgumentsNotUnderstood(arguments);
  if (named.empty()) {
    named.push_back(TrimmedText(g_strInitCmd));  // formed across arguments
  }
  std::string text = "Not understood:";
  for (const std::string& argument : named) {
    text += " [" + argument + "]";
  }
  dialog.ShowInformation(text + "\r\n\r\n" + kUsageText);
  dialog.RequestQuit(kExitUsageShown);
  return false;
}

// Writes the carried files out. The first one that cannot be written is
// told at once and returned: when the driver then cannot load, that is the
// failure to name. Whatever is on disk is used all the same.
std::string ExtractCarriedFiles(ProductionState& state) {
  std::string failure;
  if (!vExtractResourceFiles(state.carriedFiles, CurrentDirectory(), state.m_strFWBinFile, &failure)) {
    ReportFailure(kRoutine, __LINE__, "Cannot write the carried files: " + failure);
  }
  return failure;
}

// /L wins over the settings file's restriction, which is read after it.
void ApplyCommandLineRestriction(ProductionState& state) {
  if (state.options.limitVersion) {
    state.restriction.m_bLimitFWVer = 1;
    state.restriction.strLimitFWVer = *state.options.limitVersion;
  }
}

// The driver could not be loaded: the message keeps its words and gains the
// reason as a second line, led by the carried file that could not be written
// when one could not; the reason also goes to the error trace, to standard
// error, where a line engineer finds it without a window, and to the history.
void ReportDriverNotLoaded(const std::string& extractionFailure, const std::string& driverReason,
                           StartUpDialog& dialog) {
  constexpr const char* kMessage = "LoadQorIODriver Error !!";
  const std::string reason =
      extractionFailure.empty() ? driverReason : extractionFailure + "; then " + driverReason;
  ReportFailure(kRoutine, __LINE__, std::string(kMessage) + " " + reason);
  vWriteHistory("%s %s\n", kMessage, reason.c_str());
  dialog.ShowWarning(reason.empty() ? std::string(kMessage) : std::string(kMessage) + "\r\n" + reason);
}

// The device check boxes as the scan left the table (only found controllers
// can be ticked) and the firmware path.
void ShowDeviceSelection(const ProductionState& state, StartUpDialog& dialog) {
  dialog.vRefreshDevCheckBoxes(kDevBoxesAfterScan);
  dialog.SetFwPathEdit(FixedTextString(state.m_pINI.load_fw));
}

// The operation boxes from the settings and the list with its column titles
// and a row per controller found (the placeholder row when there is none).
void ShowDeviceList(ProductionState& state, StartUpDialog& dialog) {
  dialog.ApplyOperationBoxesFromSettings();
  dialog.vInitListColumns();
  vFillDeviceRows(state.devices, dialog);
}

// Where start-up would leave the dialog to an operator: when nobody can see
// it (silent mode, no display) the Cancel path ends the program instead.
void LeaveToOperator(StartUpDialog& dialog) {
  if (!dialog.CanLeaveToOperator()) {
    dialog.TakeCancelPath();
  }
}

}  // namespace

void RunStartUp(const std::vector<std::string>& arguments, ProductionState& state, StartUpDialog& dialog) {
  dialog.SetWindowTitle(kWindowTitle);
  if (!ReadEarlyOptions(WithUsageAliases(arguments), state, dialog) || !StartDirectoryCanBeNamed(dialog)) {
    return;
  }
  if (!ReadLateOptions(state, dialog) || !AllTextUnderstood(arguments, state, dialog)) {
    return;
  }
  const std::string extractionFailure = ExtractCarriedFiles(state);
  if (!state.options.m_bSilent) {
    dialog.StartBusyNotice();
  }
  ReadSettings(state);
  ApplyCommandLineRestriction(state);
  UnloadQorIODriver();
  std::string reason;
  if (!LoadQorIODriver(reason)) {
    ShowDeviceSelection(state, dialog);
    ShowDeviceList(state, dialog);
    ReportDriverNotLoaded(extractionFailure, reason, dialog);
    LeaveToOperator(dialog);
    return;
  }
  if (state.options.fast) {
    UseFastProtocol();
  }
  InitDevProcess(state.devices);
  ShowDeviceSelection(state, dialog);
  if (state.options.m_bOutputFWVer) {
    TRACE_MSG(kRoutine, " Output Firmware Version to file");
    nOutputVerTextFile(state.m_szStartDir, state.devices);
    UnloadQorIODriver();
    dialog.RequestQuit(kExitQuitRequested);
    return;
  }
  ShowDeviceList(state, dialog);
  dialog.vCloseWarnThread();
  if (state.devices.uc584Host == 0) {
    TRACE_ERR(kRoutine, " Error!! uc584Host = %d", 0);
    dialog.ShowWarning("Can not find QOR584x !!\r\n");
    LeaveToOperator(dialog);
    return;
  }
  TRACE_MSG(kRoutine, " Go m_bAutoMode = %d", 1);
  OnBnClickedButtonStart(state, dialog);
}

}  // namespace tamsel
