#include "app/exit_code.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// 0 only when every device worked on passed; 3 when the verdict says Pass
// beside a failure; 2 for everything else, an operator's OK included.
TEST(ExitCode, IsStrictAboutEveryDeviceWorkedOn) {
  const struct {
    const char* name;
    RunEnding ending;
    BoardCounts boards;
    int exitCode;
  } cases[] = {
      {"all passed", RunEnding::kPassed, {2, 0, 0}, 0},
      {"one of two failed", RunEnding::kPassed, {1, 1, 0}, 3},
      {"one refused by /L, the other passed", RunEnding::kPassed, {1, 0, 1}, 0},
      {"every device failed", RunEnding::kFailed, {0, 2, 0}, 2},
      {"every device refused by /L", RunEnding::kFailed, {0, 0, 2}, 2},
      {"OK in the window without a run", RunEnding::kAccepted, {}, 2},
      {"ended before any decision", RunEnding::kUndecided, {}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitCodeForEnding(c.ending, c.boards), c.exitCode) << c.name;
  }
}

}  // namespace
}  // namespace tamsel
