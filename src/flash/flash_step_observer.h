#pragma once
// What the update engine and the erase tell about their work as it goes: each
// attempt as it begins, each step's start and end, and the bytes the verify
// step read back from the chip. The board records time the steps and take
// the stored firmware version from those bytes, so watching costs no driver
// request. An observer is optional everywhere (nullptr: nobody watches).

#include <cstdint>
#include <span>

namespace tamsel {

enum class FlashStep { kErase, kBlankCheck, kProgram, kVerify };

class FlashStepObserver {
 public:
  virtual ~FlashStepObserver() = default;
  // An erase (and, in the update, blank check, program and verify) attempt begins.
  virtual void AttemptBegins() = 0;
  virtual void StepBegins(FlashStep step) = 0;
  virtual void StepEnds(FlashStep step) = 0;
  // The chip's bytes from address 0 as the verify step read them, every
  // transfer of the read delivered.
  virtual void ReadBack(std::span<const uint8_t> bytes) = 0;
};

// Runs `work` as `step`, told to `observer` when there is one; returns what `work` returns.
template <typename Work>
auto ObservedStep(FlashStepObserver* observer, FlashStep step, Work&& work) {
  if (observer != nullptr) observer->StepBegins(step);
  auto result = work();
  if (observer != nullptr) observer->StepEnds(step);
  return result;
}

}  // namespace tamsel
