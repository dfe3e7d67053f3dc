/*
 * Records the timing and read-back of one board's flashing. Each reading pairs the real tick count
 * with the simulator's modeled milliseconds when a source for them is given; a step or board time
 * is the difference of two readings. The constructor begins the board at once, so a board time
 * exists even before BoardEnds. StepBegins and StepEnds bracket each flash step, and a step
 * repeated over attempts adds up.
 */
#include "run/board_steps.h"

#include <utility>

#include "files/record_sources.h"

namespace tamsel {

namespace {

// Where each step's time is kept, in FlashStep order.
constexpr std::optional<StepTime> BoardTimes::*kStepTimes[] = {&BoardTimes::erase, &BoardTimes::blankCheck,
                                                               &BoardTimes::program, &BoardTimes::verify};

// FlashStep values index kStepTimes and stepStarts_ directly, so the enum's order must match the
// table's.
std::size_t StepIndex(FlashStep step) {
  return static_cast<std::size_t>(step);
}

// The first time sets the total; later times add their real milliseconds, and their modeled
// milliseconds only when both sides have them.
void Add(std::optional<StepTime>& total, const StepTime& more) {
  if (!total) {
    total = more;
    return;
  }
  total->realMs += more.realMs;
  if (total->modeledMs && more.modeledMs) {
    *total->modeledMs += *more.modeledMs;
  }
}

}  // namespace

BoardSteps::BoardSteps(LocalClock& local, TickClock& real, std::function<uint32_t()> modeledMs)
    : local_(local), real_(real), modeledMs_(std::move(modeledMs)) {
  // Starting here with the end set equal to the start leaves a near-zero board time until
  // BoardEnds replaces it.
  BoardBegins();
  work_.ended = work_.started;
  work_.times.board = Since(boardStart_);
}

void BoardSteps::BoardBegins() {
  work_.started = local_.Now();
  boardStart_ = Read();
}

void BoardSteps::BoardEnds() {
  work_.times.board = Since(boardStart_);
  work_.ended = local_.Now();
}

void BoardSteps::AttemptBegins() {
  ++work_.attempts;
  work_.storedAfter.reset();  // this attempt erases what an earlier one read back
}

void BoardSteps::StepBegins(FlashStep step) {
  stepStarts_[StepIndex(step)] = Read();
}

// An end without a matching begin is ignored, and the reset makes a second end ignored too.
void BoardSteps::StepEnds(FlashStep step) {
  std::optional<Reading>& start = stepStarts_[StepIndex(step)];
  if (start) {
    Add(work_.times.*kStepTimes[StepIndex(step)], Since(*start));
    start.reset();
  }
}

void BoardSteps::ReadBack(std::span<const uint8_t> bytes) {
  work_.storedAfter = StoredVersionIn(bytes);
}

BoardSteps::Reading BoardSteps::Read() const {
  Reading reading{real_.NowMs(), std::nullopt};
  // The modeled clock is read only when a source for it was given.
  if (modeledMs_) {
    reading.modeledMs = modeledMs_();
  }
  return reading;
}

// Tick counts are 32-bit: the unsigned differences hold across a wrap.
StepTime BoardSteps::Since(const Reading& start) const {
  const Reading now = Read();
  // The unsigned difference survives a wrap: a start of 4294967290 and a now of 10 give 16 ms.
  StepTime time{static_cast<uint32_t>(now.realMs - start.realMs), std::nullopt};
  if (now.modeledMs && start.modeledMs) {
    time.modeledMs = static_cast<uint32_t>(*now.modeledMs - *start.modeledMs);
  }
  return time;
}

}  // namespace tamsel
