/*
 * Takes one device of a production run through its steps. WillWorkOn reads the device's selection
 * in the settings. WorkOnDevice erases when the erase-only setting is 1, then updates when an
 * update is chosen and the firmware check passed; the version restriction may refuse the device
 * first. GuardBoardWork wraps that work so an escaping exception leaves a failure status from
 * StatusOfUnfinishedWork. The slot status in ProductionState is the shared state: the work writes
 * it and CountOutcome later reads it for the history, tally and bar, so counting must follow the
 * work.
 */
#include "run/device_run.h"

#include <cstdio>

#include "files/history_log.h"
#include "hw/controller_time.h"
#include "hw/hardware_operations.h"
#include "image/version_limit.h"
#include "image/version_text.h"
#include "platform/failure_report.h"
#include "platform/operator_line.h"
#include "platform/trace.h"
#include "run/device_operations.h"
#include "run/run_outcome.h"

namespace tamsel {

namespace {

// The format must take one int, and snprintf cuts any text past 63 characters; "Dev[%d]" with
// index 3 gives "Dev[3]".
std::string DeviceText(const char* format, std::size_t index) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(index));
  return text;
}

// False when the version restriction refuses the device.
bool PassesRestriction(const ProductionState& state, const DeviceSlot& slot, DeviceWorkResult& result) {
  // Only a setting of exactly 1 turns the restriction on; any other value lets every device
  // through unread.
  if (state.restriction.m_bLimitFWVer != 1) {
    return true;
  }
  // Set before the comparison, so the compared text reaches the caller whether the device passes
  // or is refused.
  result.comparedFw = RemoveUnderscores(slot.flashFwVersionText.data());
  if (iChangeVersionXtoValid(state.restriction.strLimitFWVer, *result.comparedFw) == kVersionMatch) {
    return true;
  }
  TRACE_MSG(kRunRoutine, " FW Version is different [%s] [%s]", state.restriction.strLimitFWVer.c_str(),
            result.comparedFw->c_str());
  return false;
}

// The update of one device. False when the restriction refused the device.
// The elapsed time is the device's own: on the simulator its controller's
// modeled time, which boards worked on at once do not add to.
bool UpdateDevice(ProductionState& state, std::size_t index, std::span<uint8_t> image, RunDialog& dialog,
                  const ProgressReporter* console, DeviceWorkResult& result) {
  DeviceSlot& slot = state.devices.slots[index];
  HistoryAndTrace(DeviceText("Dev[%d] Begin to do update", index));
  if (!PassesRestriction(state, slot, result)) {
    slot.status = op_status::kNoDeviceToOperate;
    return false;
  }
  const uint32_t started = GetTickCountMs(slot.bus, slot.device, slot.function);
  // Overwrites any status the erase left, so after an erase and an update the slot shows the
  // update's outcome.
  slot.status = iUpdate(image, slot, state.m_pINI, console);
  LeaveConfigAccessTurn();  // the board's hardware work is over: the others need not wait
  char timing[64];
  std::snprintf(timing, sizeof timing, "Dev[%d] iUpdate: %d ms", static_cast<int>(index),
                static_cast<int>(GetTickCountMs(slot.bus, slot.device, slot.function) - started));
  TRACE_MSG(kRunRoutine, "%s", timing);
  vWriteHistory("%s\n", timing);
  // Lets the window handle its messages once the update is done; a worker's QueuedRunDialog does
  // nothing here.
  dialog.vPumpMessages();
  return true;
}

}  // namespace

void HistoryAndTrace(const std::string& text) {
  vWriteHistory("%s\n", text.c_str());
  TRACE_MSG(kRunRoutine, "%s", text.c_str());
}

// Either the full update or the register-table-only update set to exactly 1 chooses an update.
bool UpdateChosen(const IniSettings& ini) {
  return ini.update_qor_584_spi_flash_rom == 1 || ini.update_qor_584_spi_flash_rom_register_table_only == 1;
}

bool WillWorkOn(ProductionState& state, std::size_t index) {
  const uint8_t selection = state.m_pINI.DEV[index];
  DeviceSlot& slot = state.devices.slots[index];
  if (selection == 0) {
    return false;
  }
  // Only selection 1 is checked for a device (bus 0 taken as none); any other nonzero selection is
  // worked on whatever the bus.
  if (selection == 1 && slot.bus == 0) {
    slot.status = op_status::kNoDeviceToOperate;
    return false;
  }
  return true;
}

DeviceWorkResult WorkOnDevice(ProductionState& state, std::size_t index, std::span<uint8_t> image,
                              RunDialog& dialog, const ProgressReporter* console) {
  DeviceSlot& slot = state.devices.slots[index];
  const int row = static_cast<int>(index);
  dialog.vSetStatusCellPass(row, "Running...");
  dialog.vPumpMessages();
  if (state.m_pINI.erase_all_content_of_spi_flash_rom_only == 1) {
    HistoryAndTrace(DeviceText("Dev[%d] Begin to do erase", index));
    slot.status = iEraseFunc(slot, row, dialog);
    LeaveConfigAccessTurn();
  }
  DeviceWorkResult result;
  // Short-circuit: UpdateDevice runs only when an update is chosen and the firmware check passed,
  // and counted is false only when it then refuses the device. Erase-only, or a failed firmware
  // check, gives counted true with no update.
  result.counted = !(UpdateChosen(state.m_pINI) && state.firmware.iCheckFwStatus == kCheckFwPassed &&
                     !UpdateDevice(state, index, image, dialog, console, result));
  return result;
}

namespace {

// Reports the escaped error; a report that cannot be made (no memory for
// its text) is dropped, the board's status tells all the same.
void ReportEscapedError(std::size_t index, const char* what, OpStatus status) noexcept {
  // The function is noexcept, so an exception from building the text, such as std::bad_alloc, must
  // be caught here or the process would end.
  try {
    ReportFailure(kRunRoutine, __LINE__,
                  BoardName(index) + ": the work on the board ended with an error (" + what +
                      "); it counts as failed with status " + std::to_string(status) +
                      " and the run goes on with the other boards");
  } catch (...) {
  }
}

// Fails the board whose work ended with the error `what`.
DeviceWorkResult FailAfterEscapedError(ProductionState& state, std::size_t index, const char* what) noexcept {
  DeviceSlot& slot = state.devices.slots[index];
  slot.status = StatusOfUnfinishedWork(state, slot.status);
  ReportEscapedError(index, what, slot.status);
  // Counted true so the failure enters the tally and the bar; no firmware text, since the work's
  // result never came back.
  return DeviceWorkResult{true, std::nullopt};
}

}  // namespace

DeviceWorkResult GuardBoardWork(ProductionState& state, std::size_t index,
                                const std::function<DeviceWorkResult()>& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return FailAfterEscapedError(state, index, error.what());
  } catch (...) {
    return FailAfterEscapedError(state, index, "an unknown error");
  }
}

OpStatus StatusOfUnfinishedWork(const ProductionState& state, OpStatus status) {
  // The update is checked first as it runs after the erase. Example: update chosen and check
  // passed, a finished erase's kErasePass becomes kUpdateFail while kUpdatePass stands; with
  // neither operation chosen the status is unchanged.
  if (UpdateChosen(state.m_pINI) && state.firmware.iCheckFwStatus == kCheckFwPassed) {
    return status == op_status::kUpdatePass ? status : op_status::kUpdateFail;
  }
  if (state.m_pINI.erase_all_content_of_spi_flash_rom_only == 1) {
    return status == op_status::kErasePass ? status : op_status::kEraseFail;
  }
  return status;
}

std::string BoardName(std::size_t index) {
  return DeviceText("Dev[%d]", index);
}

void CountOutcome(const ProductionState& state, std::size_t index, bool counted, RunDialog& dialog,
                  Tally& tally, std::size_t barDevice) {
  const OpStatus status = state.devices.slots[index].status;
  if (!counted) {
    WriteOperatorLine(DeviceOutcomeLine(index, state.devices.slots[index]), state.options.m_bCmdMode);
    return;
  }
  tally.counted[index] = true;
  // Only kErasePass and kUpdatePass are passes; every other status counts as a failure.
  if (status == op_status::kErasePass) {
    vWriteHistory("Dev[%d]::Erase SPI Flash Pass!\n", static_cast<int>(index));
    ++tally.passes;
  } else if (status == op_status::kUpdatePass) {
    vWriteHistory("Dev[%d]::Update SPI Flash Pass!\n", static_cast<int>(index));
    ++tally.passes;
  } else {
    ++tally.failures;
    vWriteHistory("Error => Dev[%d]::failed, %d", static_cast<int>(index), static_cast<int>(status));
  }
  WriteOperatorLine(DeviceOutcomeLine(index, state.devices.slots[index]), state.options.m_bCmdMode);
  // The bar is told whether any failure was tallied so far in the run, not only for this device.
  dialog.vStepRunProgress(state.devices.uc584Host, static_cast<int>(barDevice), tally.failures != 0);
}

}  // namespace tamsel
