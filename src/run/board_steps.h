#pragma once
// One board's work as its record tells it: when it started and ended, the
// attempts made, each step's time (erase, blank check, program, verify,
// added up over the attempts), the whole board's time, and the firmware
// version the verify read back from the chip. Real times come from the
// station's clock; on a simulated machine the modeled ones from the board's
// controller's own clock. Watching reads clocks only: it costs no driver
// request.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "files/records.h"
#include "flash/flash_step_observer.h"
#include "platform/local_clock.h"
#include "platform/tick_clock.h"

namespace tamsel {

// What a board's record takes from its work.
struct BoardWork {
  LocalDateTime started;
  LocalDateTime ended;
  unsigned attempts = 0;
  BoardTimes times;
  std::optional<FirmwareVersion> storedAfter;  // read back by the last attempt's verify
};

class BoardSteps final : public FlashStepObserver {
 public:
  // `modeledMs` reads the board's modeled time; empty where nothing is
  // modeled (real hardware). The board counts as begun now, until BoardBegins.
  BoardSteps(LocalClock& local, TickClock& real, std::function<uint32_t()> modeledMs);

  // The board's work begins or ends now.
  void BoardBegins();
  void BoardEnds();

  void AttemptBegins() override;
  void StepBegins(FlashStep step) override;
  void StepEnds(FlashStep step) override;
  void ReadBack(std::span<const uint8_t> bytes) override;

  const BoardWork& work() const { return work_; }

 private:
  struct Reading {
    uint32_t realMs = 0;
    std::optional<uint32_t> modeledMs;
  };
  Reading Read() const;
  StepTime Since(const Reading& start) const;

  LocalClock& local_;
  TickClock& real_;
  std::function<uint32_t()> modeledMs_;
  Reading boardStart_;
  std::array<std::optional<Reading>, 4> stepStarts_;
  BoardWork work_;
};

// Times a board from its construction to its end, however its work ends.
class BoardTimer {
 public:
  explicit BoardTimer(BoardSteps& steps) : steps_(steps) { steps_.BoardBegins(); }
  ~BoardTimer() { steps_.BoardEnds(); }
  BoardTimer(const BoardTimer&) = delete;
  BoardTimer& operator=(const BoardTimer&) = delete;

 private:
  BoardSteps& steps_;
};

}  // namespace tamsel
