#include "run/run_controller.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "files/history_log.h"
#include "files/production_log.h"
#include "platform/failure_report.h"
#include "platform/interrupt_request.h"
#include "platform/operator_line.h"
#include "platform/thread_label.h"
#include "platform/trace.h"
#include "run/board_ledger.h"
#include "run/closing_records.h"
#include "run/device_run.h"
#include "run/dialog_endings.h"
#include "run/firmware_check_setting.h"
#include "run/op_status.h"
#include "run/parallel_run.h"
#include "run/run_outcome.h"

namespace tamsel {

int g_iOverallPass = 0;

namespace {

// The firmware file, checked once per run when an update is chosen; a failed
// check marks every selected device with its code.
void CheckFirmwareFile(ProductionState& state, Tally& tally) {
  HistoryAndTrace("Begin to check the file");
  CheckFWBIN(0, FirmwareCheckSettingFor(state), state.firmware);
  if (state.firmware.iCheckFwStatus == kCheckFwPassed) {
    vWriteHistory("Firmware file: %s\n", state.firmware.identity.c_str());
    return;
  }
  HistoryAndTrace("Check file fail.");
  for (std::size_t i = 0; i < state.devices.uc584Host; ++i) {
    TRACE_MSG(kRunRoutine, "%s", "To set the checking file fail status.");
    if (state.m_pINI.DEV[i] == 1) {
      state.devices.slots[i].status = state.firmware.iCheckFwStatus;
      ++tally.failures;
    }
  }
}

std::span<uint8_t> LoadedImage(FirmwareFile& firmware) {
  if (!firmware.pSpiromBuffer) {
    return {};
  }
  return *firmware.pSpiromBuffer;
}

// The boards the run works on, in slot order. A selected slot without a
// device is marked as having none.
std::vector<std::size_t> BoardsToWorkOn(ProductionState& state) {
  std::vector<std::size_t> boards;
  const std::size_t count = std::min<std::size_t>(state.devices.uc584Host, kMaxDevices);
  for (std::size_t i = 0; i < count; ++i) {
    if (WillWorkOn(state, i)) {
      boards.push_back(i);
    }
  }
  return boards;
}

// One board of the one-after-another run, worked on (the loaded image
// shared from one board to the next), tallied and stepped.
void WorkOnDeviceInTurn(ProductionState& state, std::size_t index, RunDialog& dialog, Tally& tally,
                        BoardLedger& ledger) {
  ledger.Started(index);
  const ScopedThreadLabel label(BoardName(index), LabelUse::kDiagnostics);
  std::optional<ProgressReporter> console;
  if (state.options.m_bCmdMode) {
    console.emplace(std::cout, [&dialog] { dialog.vPumpMessages(); });
  }
  const DeviceWorkResult result = GuardBoardWork(state, index, [&] {
    return WorkOnDevice(state, index, LoadedImage(state.firmware), dialog, console ? &*console : nullptr);
  });
  if (result.comparedFw) {
    tally.strFW = *result.comparedFw;
  }
  CountOutcome(state, index, result.counted, dialog, tally, index);
  ledger.Finished(index, state.devices.slots[index].status);
}

// Every board of the run: in turn, or with /J:n up to n at once; in turn
// also when no worker could be started. After an interrupt no further
// board is started.
void WorkOnDevices(ProductionState& state, const std::vector<std::size_t>& boards, RunDialog& dialog,
                   Tally& tally, BoardLedger& ledger) {
  std::size_t handedOut = 0;
  if (state.options.jobs > 1) {
    handedOut = WorkOnDevicesAtOnce(state, boards, state.options.jobs, dialog, tally, ledger);
  }
  for (std::size_t k = handedOut; k < boards.size() && !InterruptRequested(); ++k) {
    WorkOnDeviceInTurn(state, boards[k], dialog, tally, ledger);
  }
}

// Boards an interrupt kept from being started are recorded as not worked
// on, and the operator is told how many were left unflashed.
void RecordUnstartedBoards(ProductionState& state, const std::vector<std::size_t>& unstarted,
                           std::size_t boards) {
  if (unstarted.empty()) {
    return;
  }
  std::string names;
  for (const std::size_t index : unstarted) {
    state.devices.slots[index].status = op_status::kNoOperations;
    names += " " + BoardName(index);
  }
  const std::string text = "Interrupted: " + std::to_string(unstarted.size()) + " of " +
                           std::to_string(boards) + (boards == 1 ? " board was" : " boards were") +
                           " not started and left unflashed:" + names + ".";
  ReportFailure(kRunRoutine, __LINE__, text);
  vWriteHistory("%s", text.c_str());
}

// The mismatch warning names the restriction and the last compared text
// when some device was refused by it. A refused stand-in image is told with
// the check's message, which says why and how to build with the real image.
std::string FailureMessage(const ProductionState& state, const Tally& tally) {
  if (state.firmware.standInRefused) {
    return "QOR584xFWUpgrade Fail() !\n" + state.firmware.message;
  }
  for (std::size_t i = 0; i < state.devices.uc584Host; ++i) {
    if (state.devices.slots[i].status == op_status::kNoDeviceToOperate) {
      char text[600];
      std::snprintf(text, sizeof text, "Warning! QOR584xFWUpgrade Mismatch! strLimitFWVer[%s], strFW[%s]",
                    state.restriction.strLimitFWVer.c_str(), tally.strFW.c_str());
      return text;
    }
  }
  return "QOR584xFWUpgrade Fail() !";
}

// The end of an automatic run: the verdict, the result file and the end of the program.
void EndAutomaticRun(ProductionState& state, RunDialog& dialog, const Tally& tally) {
  if (tally.passes > 0) {
    vWriteHistory("%s\n", "QOR584xFWUpgrade Success !");
    g_iOverallPass = 1;
    vWriteVerdict(state);
  } else {
    vWriteHistory("%s\n", "QOR584xFWUpgrade Fail() !");
    dialog.ShowWarning(FailureMessage(state, tally));
  }
  vCancelPath(state);
  dialog.EndDialog(kDialogCancel);
}

}  // namespace

void vShowDeviceStatus(const ProductionState& state, RunDialog& dialog) {
  for (std::size_t i = 0; i < state.devices.uc584Host; ++i) {
    const int row = static_cast<int>(i);
    const OpStatus status = state.devices.slots[i].status;
    if (state.m_pINI.DEV[i] != 1) {
      dialog.vSetListCell(row, kStatusColumn, OpStatusMessage(op_status::kNoOperations));
    } else if (IsPassStatus(status)) {
      dialog.vSetStatusCellPass(row, OpStatusMessage(status));
    } else if (status == op_status::kNoOperations) {
      dialog.vSetListCell(row, kStatusColumn, OpStatusMessage(status));
    } else {
      dialog.vSetStatusCellFail(row, OpStatusMessage(status));
    }
  }
}

void OnBnClickedButtonStart(ProductionState& state, RunDialog& dialog) {
  DeviceTable& devices = state.devices;
  vWriteHistory("OnBnClickedButtonStart() start, uc584Host=%d\n", static_cast<int>(devices.uc584Host));
  dialog.vStartRunProgress(devices.uc584Host);
  StoreINIFile(FixedTextString(state.m_pINI.iniPath), state.m_pINI);
  Tally tally;
  dialog.vDisableDialogControls();
  for (DeviceSlot& slot : devices.slots) {
    slot.status = op_status::kNoOperations;
  }
  if (UpdateChosen(state.m_pINI)) {
    CheckFirmwareFile(state, tally);
  }
  const std::vector<std::size_t> boards = BoardsToWorkOn(state);
  BoardLedger ledger(boards);
  ClosingRecords closing(state, ledger);
  WorkOnDevices(state, boards, dialog, tally, ledger);
  const std::vector<std::size_t> unstarted = ledger.At(BoardLedger::Stage::kNotStarted);
  RecordUnstartedBoards(state, unstarted, boards.size());
  vShowDeviceStatus(state, dialog);
  if (closing.ClaimForNormalEnd()) {
    bSaveLog(ProductionLogSetting{state.m_szStartDir, state.devices, state.m_pINI,
                                  state.firmware.pSpiromFileName(), *state.clock});
  }
  state.boards = CountBoards(state.devices, tally);
  WriteOperatorLine(RunSummaryLine(state, tally), state.options.m_bCmdMode);
  dialog.vEnableDialogControls();
  dialog.vRefreshDevCheckBoxes(kDevBoxesAfterScan);
  if (state.options.m_bAutoMode) {
    EndAutomaticRun(state, dialog, tally);
  }
  if (!unstarted.empty()) {
    state.ending = RunEnding::kInterrupted;  // whatever the verdict: boards were left unflashed
  }
}

}  // namespace tamsel
