#include "platform/thread_label.h"

#include <gtest/gtest.h>

#include <string>

namespace tamsel {
namespace {

// A label too long for its room is cut there, and the label it replaced
// comes back whole when it ends.
TEST(ThreadLabel, ALabelLongerThanItsRoomIsCutThereAndTheOuterOneComesBackWhole) {
  const std::string outer(kThreadLabelCapacity, 'o');
  const ScopedThreadLabel first(outer, LabelUse::kTracePrefix);
  {
    const ScopedThreadLabel second(std::string(kThreadLabelCapacity + 40, 'x'), LabelUse::kDiagnostics);
    EXPECT_EQ(ThreadLabel(), std::string(kThreadLabelCapacity, 'x'));
    EXPECT_EQ(TracePrefix(), "");
  }
  EXPECT_EQ(ThreadLabel(), outer);
  EXPECT_EQ(TracePrefix(), outer + " ");
}

}  // namespace
}  // namespace tamsel
