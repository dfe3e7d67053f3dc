/*
 * Each override first notes whether it runs on the thread that built the dialog, then stores what
 * it was handed. List cells go in a map keyed by row and column, progress steps become records of
 * high mark, red flag and position, and everything else goes into plain lists. Writes to the
 * status column are also kept in an ordered history and passed to the optional onStatus hook, so a
 * test can act at the moment a board starts or ends.
 */
#pragma once
// Test support: a RunDialog that records what the inventory and the run show,
// and counts the calls made from a thread other than the one that made it.

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run/run_dialog.h"

namespace tamsel {

enum class CellKind { kWhite, kPass, kFail };

struct RecordedCell {
  std::string text;
  CellKind kind = CellKind::kWhite;
  friend bool operator==(const RecordedCell&, const RecordedCell&) = default;
};

struct RecordedProgress {
  int high = 0;
  bool red = false;
  int position = 0;
  friend bool operator==(const RecordedProgress&, const RecordedProgress&) = default;
};

class RecordingRunDialog final : public RunDialog {
 public:
  void vResetListRows(uint8_t& uc584Host) override {
    NoteThread();
    cells.clear();
    // The row count is capped at 16 and the cap is written back to the caller, while zero still
    // gives one row: 20 becomes 16 in both places, and 0 leaves the caller's 0 but sets rows to 1.
    if (uc584Host > 16) {
      uc584Host = 16;
    }
    rows = uc584Host == 0 ? 1 : uc584Host;
  }
  void vSetListCell(int row, int column, const std::string& text) override {
    NoteThread();
    Write(row, column, text, CellKind::kWhite);
  }
  void vSetStatusCellPass(int row, const std::string& text) override {
    NoteThread();
    Write(row, kStatusColumn, text, CellKind::kPass);
  }
  void vSetStatusCellFail(int row, const std::string& text) override {
    NoteThread();
    Write(row, kStatusColumn, text, CellKind::kFail);
  }
  void vRefreshDevCheckBoxes(int mode) override {
    NoteThread();
    refreshModes.push_back(mode);
  }
  void vDisableDialogControls() override {
    NoteThread();
    events.push_back("disable");
  }
  void vEnableDialogControls() override {
    NoteThread();
    events.push_back("enable");
  }
  void vStartRunProgress(int deviceCount) override {
    NoteThread();
    progress.push_back({deviceCount, false, 0});
  }
  // The position is the index plus one, so the step for the last of 3 devices (index 2) records
  // position 3, where the start recorded 0.
  void vStepRunProgress(int deviceCount, int deviceIndex, bool anyFailure) override {
    NoteThread();
    progress.push_back({deviceCount, anyFailure, deviceIndex + 1});
  }
  void vPumpMessages() override {
    NoteThread();
    ++pumps;
  }
  void ShowWarning(const std::string& text) override {
    NoteThread();
    warnings.push_back(text);
  }
  void EndDialog(int result) override {
    NoteThread();
    endResults.push_back(result);
  }

  // Reading a cell never written inserts and returns an empty white cell, since the map's
  // operator[] creates it.
  const RecordedCell& Cell(int row, int column) { return cells[{row, column}]; }

  int rows = 0;
  std::map<std::pair<int, int>, RecordedCell> cells;
  std::vector<std::pair<int, RecordedCell>> statusHistory;  // every "Status" write, in order
  std::vector<int> refreshModes;
  std::vector<std::string> events;
  std::vector<RecordedProgress> progress;
  std::vector<std::string> warnings;
  std::vector<int> endResults;
  int pumps = 0;
  int callsFromOtherThreads = 0;
  // Called after each write of a "Status" cell (row, text): a test's hook
  // into the moment a board starts or ends.
  std::function<void(int row, const std::string& text)> onStatus;

 private:
  // thread_ is set when the object is built, so only calls from the constructing thread count as
  // same-thread.
  void NoteThread() { callsFromOtherThreads += std::this_thread::get_id() == thread_ ? 0 : 1; }
  void Write(int row, int column, const std::string& text, CellKind kind) {
    cells[{row, column}] = {text, kind};
    if (column == kStatusColumn) {
      statusHistory.push_back({row, {text, kind}});
      // The hook runs after the cell and the history are written, so it already sees the new text
      // in place.
      if (onStatus) onStatus(row, text);
    }
  }

  std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace tamsel
