/*
 * Keeps one entry per board of a run, in the run's order, moved from not started to in flight to
 * finished under one mutex; readers get copies or index lists taken under the same lock.
 */
#include "run/board_ledger.h"

#include <algorithm>

namespace tamsel {

// Every board begins not started with no status.
BoardLedger::BoardLedger(const std::vector<std::size_t>& boards) {
  boards_.reserve(boards.size());
  for (const std::size_t index : boards) {
    boards_.push_back(Board{index, Stage::kNotStarted, op_status::kNoOperations});
  }
}

// Linear search by slot index, called with the lock held. The first match wins; an index not in
// the run gives null, and Started and Finished then change nothing.
BoardLedger::Board* BoardLedger::Find(std::size_t index) {
  const auto found = std::find_if(boards_.begin(), boards_.end(),
                                  [index](const Board& board) { return board.index == index; });
  return found == boards_.end() ? nullptr : &*found;
}

void BoardLedger::Started(std::size_t index) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (Board* board = Find(index)) board->stage = Stage::kInFlight;
}

void BoardLedger::Finished(std::size_t index, OpStatus status) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (Board* board = Find(index)) {
    board->stage = Stage::kFinished;
    board->status = status;
  }
}

// A copy, so callers can read it while workers keep updating the ledger.
std::vector<BoardLedger::Board> BoardLedger::Boards() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return boards_;
}

// Walks boards_ in order, so the indexes keep the run's order.
std::vector<std::size_t> BoardLedger::At(Stage stage) const {
  const std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::size_t> indexes;
  for (const Board& board : boards_) {
    if (board.stage == stage) indexes.push_back(board.index);
  }
  return indexes;
}

}  // namespace tamsel
