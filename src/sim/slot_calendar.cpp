#include "sim/slot_calendar.h"

#include <algorithm>

namespace tamsel::sim {

namespace {

constexpr std::size_t kFirstWindowSlots = std::size_t{1} << 16;
// The most slots kept (32 MiB of counts): at 250 ns a slot, 8 s of modeled
// time between the earliest and the latest request of a run. Beyond it the
// front is dropped whatever the floor says.
constexpr std::size_t kMostWindowSlots = std::size_t{1} << 25;

}  // namespace

SlotCalendar::SlotCalendar(uint32_t capacity)
    : capacity_(static_cast<uint8_t>(std::clamp<uint32_t>(capacity, 1, 255))),
      used_(kFirstWindowSlots, 0),
      mask_(kFirstWindowSlots - 1) {}

void SlotCalendar::Reset(uint64_t baseSlot) {
  used_.assign(kFirstWindowSlots, 0);
  mask_ = kFirstWindowSlots - 1;
  base_ = baseSlot;
}

void SlotCalendar::Grow() {
  std::vector<uint8_t> grown(used_.size() * 2, 0);
  const uint64_t grownMask = grown.size() - 1;
  for (uint64_t slot = base_; slot < base_ + used_.size(); ++slot)
    grown[static_cast<std::size_t>(slot & grownMask)] = At(slot);
  used_ = std::move(grown);
  mask_ = grownMask;
}

void SlotCalendar::DropTo(uint64_t front) {
  if (front >= base_ + used_.size()) {
    std::fill(used_.begin(), used_.end(), uint8_t{0});
    base_ = front;
  }
  for (; base_ < front; ++base_) At(base_) = 0;
}

// Drops all it may at once, so that the floor is asked for again only when
// the window has filled up once more; grows while that leaves less than
// half of the window free.
void SlotCalendar::Reach(uint64_t lastSlot, uint64_t keepFrom, const FloorSlot& floor) {
  if (lastSlot < base_ + used_.size()) return;
  DropTo(std::min(keepFrom, std::max(floor(), base_)));
  while (lastSlot >= base_ + used_.size() / 2 && used_.size() < kMostWindowSlots) Grow();
  if (lastSlot >= base_ + used_.size()) DropTo(lastSlot - used_.size() + 1);
}

uint64_t SlotCalendar::EarliestFit(uint64_t from, uint32_t count, const FloorSlot& floor) {
  count = std::max<uint32_t>(count, 1);
  uint64_t start = std::max(from, base_);
  for (;;) {
    Reach(start + count - 1, start, floor);
    start = std::max(start, base_);
    uint64_t blocked = start + count;
    for (uint64_t slot = start + count; slot-- > start;) {
      if (At(slot) >= capacity_) {
        blocked = slot;
        break;
      }
    }
    if (blocked == start + count) return start;
    start = blocked + 1;
  }
}

void SlotCalendar::Take(uint64_t first, uint32_t count) {
  for (uint64_t slot = first; slot < first + std::max<uint32_t>(count, 1); ++slot) ++At(slot);
}

}  // namespace tamsel::sim
