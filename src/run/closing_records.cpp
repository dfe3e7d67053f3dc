/*
 * Writes a run's records from the closing action when the system ends the process while the run
 * still works. The constructor copies what the records need out of the production state and
 * registers Write as the closing action; the destructor clears it again. Write and
 * ClaimForNormalEnd share written_ under lock_, so whichever comes first takes the writing and the
 * other is turned away. Write builds the production log's table from each board's stage in the
 * ledger, then writes result.log, and reports and logs the operator's message.
 */
#include "run/closing_records.h"

#include <utility>
#include <vector>

#include "files/history_log.h"
#include "files/production_log.h"
#include "files/result_files.h"
#include "platform/failure_report.h"
#include "platform/interrupt_request.h"
#include "run/device_run.h"

namespace tamsel {

namespace {

// The routine name the closing message is reported under.
constexpr const char* kRoutine = "CTamselDlg::OnBnClickedButtonStart";

// Board names joined by single spaces; an empty list gives an empty string, which ClosingMessage
// never uses because it checks for empty first.
std::string BoardNames(const std::vector<std::size_t>& indexes) {
  std::string names;
  for (const std::size_t index : indexes) {
    names += (names.empty() ? "" : " ") + BoardName(index);
  }
  return names;
}

// What the operator reads on the console before the system ends the process.
std::string ClosingMessage(const std::vector<std::size_t>& inFlight,
                           const std::vector<std::size_t>& notStarted) {
  std::string text = "The system is ending TamselWin (console closed, log-off or shut-down) during the run.";
  if (!inFlight.empty()) {
    text += " Left unfinished, their chips may hold part of an image: " + BoardNames(inFlight) + ".";
  }
  if (!notStarted.empty()) {
    text += " Not started: " + BoardNames(notStarted) + ".";
  }
  return text + " The production log records every board as far as it got; result.log says Fail.";
}

}  // namespace

// The ledger and the clock are held by reference and read only when Write runs. unfinished_ is
// fixed here, from the state as it stands at construction.
ClosingRecords::ClosingRecords(const ProductionState& state, const BoardLedger& ledger)
    : ledger_(ledger),
      devices_(state.devices),
      ini_(state.m_pINI),
      fileName_(state.firmware.pSpiromFileName()),
      startDir_(state.m_szStartDir),
      clock_(*state.clock),
      unfinished_(StatusOfUnfinishedWork(state, op_status::kNoOperations)) {
  // The action captures this, so it must be cleared before the object goes away, as the destructor
  // does.
  SetClosingAction([this] { Write(); });
}

ClosingRecords::~ClosingRecords() {
  SetClosingAction({});
}

bool ClosingRecords::ClaimForNormalEnd() {
  const std::lock_guard<std::mutex> guard(lock_);
  // exchange hands back the old flag, so only the first caller, normal end or closing action, sees
  // false.
  return !std::exchange(written_, true);
}

void ClosingRecords::Write() {
  const std::lock_guard<std::mutex> guard(lock_);
  if (std::exchange(written_, true)) {
    return;  // the run's normal end has written them
  }
  // Works on a copy, so devices_ keeps the statuses copied at construction.
  DeviceTable table = devices_;
  std::vector<std::size_t> inFlight;
  std::vector<std::size_t> notStarted;
  for (const BoardLedger::Board& board : ledger_.Boards()) {
    OpStatus& status = table.slots[board.index].status;
    switch (board.stage) {
      case BoardLedger::Stage::kFinished:
        status = board.status;
        break;
      case BoardLedger::Stage::kInFlight:
        status = unfinished_;
        inFlight.push_back(board.index);
        break;
      case BoardLedger::Stage::kNotStarted:
        status = op_status::kNoOperations;
        notStarted.push_back(board.index);
        break;
    }
  }
  bSaveLog(ProductionLogSetting{startDir_, table, ini_, fileName_, clock_});
  vWriteResultFile(startDir_, 0);
  const std::string message = ClosingMessage(inFlight, notStarted);
  ReportFailure(kRoutine, __LINE__, message);
  vWriteHistory("%s", message.c_str());
}

}  // namespace tamsel
