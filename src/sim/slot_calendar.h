#pragma once
// A calendar of one shared resource over modeled time: time is cut into
// slots of equal length, and for each slot the calendar holds how many of
// the resource's units are taken. A reservation takes one unit for a run of
// whole slots; it fits where every slot of the run has a unit free. Requests
// may come in any order of modeled time (boards worked on by threads that
// the host schedules as it likes): a late-coming request for an early time
// still finds the units left free there.
//
// Only a window of slots is kept, from `base` on. The window grows when
// something is reserved beyond it, and drops slots from its front only up to
// a floor the caller gives (the earliest time a request can still come for).
// A request for a slot already dropped is moved to the window's front.

#include <cstdint>
#include <functional>
#include <vector>

namespace tamsel::sim {

class SlotCalendar {
 public:
  // The earliest slot a later request may still ask for; asked only when
  // the window needs room.
  using FloorSlot = std::function<uint64_t()>;

  // `capacity` units, 1 to 255.
  explicit SlotCalendar(uint32_t capacity);

  // Empties the calendar; it starts at `baseSlot`.
  void Reset(uint64_t baseSlot);
  // The first slot at or after `from` (and the window's front) from which
  // `count` slots in a row each have a unit free. Slots before the floor
  // may be dropped when the window needs room.
  uint64_t EarliestFit(uint64_t from, uint32_t count, const FloorSlot& floor);
  // Takes one unit of each slot of [first, first + count); they must fit.
  void Take(uint64_t first, uint32_t count);

  uint64_t BaseSlot() const { return base_; }
  std::size_t WindowSlots() const { return used_.size(); }

 private:
  // Makes the window reach `lastSlot`, dropping front slots below the floor
  // (and below `keepFrom`) or growing it.
  void Reach(uint64_t lastSlot, uint64_t keepFrom, const FloorSlot& floor);
  void Grow();
  // Drops every slot before `front`.
  void DropTo(uint64_t front);
  uint8_t& At(uint64_t slot) { return used_[static_cast<std::size_t>(slot & mask_)]; }

  uint8_t capacity_;
  std::vector<uint8_t> used_;  // a ring: slot s at s & mask_, for s in [base_, base_ + size)
  uint64_t mask_ = 0;
  uint64_t base_ = 0;
};

}  // namespace tamsel::sim
