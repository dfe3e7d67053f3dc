#pragma once
// Where each board of a run stands: not started, in flight, or finished
// with its status. The run notes each start and each end as they happen
// (workers and the dialog's thread alike); what an interrupt left unstarted
// and what a closing console leaves unfinished are read from it. Safe to
// use from any thread.

#include <cstddef>
#include <mutex>
#include <vector>

#include "run/op_status.h"

namespace tamsel {

class BoardLedger {
 public:
  enum class Stage { kNotStarted, kInFlight, kFinished };

  struct Board {
    std::size_t index = 0;  // slot index
    Stage stage = Stage::kNotStarted;
    OpStatus status = op_status::kNoOperations;  // once finished
  };

  // The run's boards, by slot index in the order the run takes them.
  explicit BoardLedger(const std::vector<std::size_t>& boards);

  void Started(std::size_t index);
  void Finished(std::size_t index, OpStatus status);

  // Every board as it stands now.
  std::vector<Board> Boards() const;
  // The slot indexes of the boards at `stage`, in the run's order.
  std::vector<std::size_t> At(Stage stage) const;

 private:
  Board* Find(std::size_t index);

  mutable std::mutex lock_;
  std::vector<Board> boards_;
};

}  // namespace tamsel
