#include "sim/slot_calendar.h"

#include <gtest/gtest.h>

namespace tamsel::sim {
namespace {

// A request comes with the run of slots it wants from some slot on; it gets
// the first run at or after that slot where each slot has a unit free,
// whatever order the requests came in.
TEST(SlotCalendar, ARequestGetsTheFirstRunWithAUnitFreeInEachSlot) {
  SlotCalendar one(1);
  one.Reset(0);
  const SlotCalendar::FloorSlot floor = [] { return uint64_t{0}; };
  one.Take(10, 4);  // [10, 14)
  EXPECT_EQ(one.EarliestFit(0, 4, floor), 0u);
  EXPECT_EQ(one.EarliestFit(8, 4, floor), 14u) << "[8, 12) would overlap";
  EXPECT_EQ(one.EarliestFit(6, 4, floor), 6u) << "[6, 10) ends where the taken run begins";
  one.Take(6, 4);
  EXPECT_EQ(one.EarliestFit(0, 7, floor), 14u) << "no gap of 7 before 14";

  SlotCalendar two(2);
  two.Reset(0);
  two.Take(10, 4);
  EXPECT_EQ(two.EarliestFit(8, 4, floor), 8u) << "a second unit is free";
  two.Take(8, 4);
  EXPECT_EQ(two.EarliestFit(8, 4, floor), 12u) << "slots 10 and 11 are full";
}

// The window keeps every slot from the floor on, growing as far ahead as
// requests go; slots below the floor go when room is wanted, and a request
// for one of them is moved to the window's front.
TEST(SlotCalendar, TheWindowKeepsWhatTheFloorHoldsAndDropsWhatIsBelowIt) {
  SlotCalendar calendar(1);
  calendar.Reset(100);
  uint64_t floorSlot = 100;
  const SlotCalendar::FloorSlot floor = [&floorSlot] { return floorSlot; };
  calendar.Take(150, 1);
  const uint64_t far = 100 + 4 * calendar.WindowSlots();
  EXPECT_EQ(calendar.EarliestFit(far, 1, floor), far);
  calendar.Take(far, 1);
  EXPECT_EQ(calendar.BaseSlot(), 100u);
  EXPECT_EQ(calendar.EarliestFit(150, 1, floor), 151u) << "slot 150 still taken";

  floorSlot = far;
  const uint64_t farther = far + 2 * calendar.WindowSlots();
  EXPECT_EQ(calendar.EarliestFit(farther, 1, floor), farther);
  EXPECT_EQ(calendar.BaseSlot(), far) << "dropped up to the floor";
  EXPECT_EQ(calendar.EarliestFit(150, 1, floor), far + 1) << "moved to the front, which is taken";
}

}  // namespace
}  // namespace tamsel::sim
