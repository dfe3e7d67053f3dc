// End-to-end: the operator interrupts a run (Ctrl+C; the simulated machine
// delivers it after a chosen number of register accesses of the first
// controller, in the middle of its chip erase). Every chip is left either
// untouched or fully updated and verified, the records say which, and the
// run ends through its normal end with exit code 2.
#include <gtest/gtest.h>

#include <regex>

#include "app/end_to_end_fixture.h"

namespace tamsel {
namespace {

// The scan reads some 1,070 registers of each controller; the chip erase
// of the update polls the busy chip until well past 30,000.
constexpr const char* kInterruptInTheFirstErase = "\"interrupt_after\": 30000";

struct InterruptCase {
  const char* name;
  std::vector<std::string> arguments;
  std::size_t boards;
  std::size_t mostStarted;  // boards that may be in flight when the interrupt comes
  friend void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }
};

class InterruptedRunEndToEnd : public EndToEnd, public testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptedRunEndToEnd, LeavesEveryChipUntouchedOrUpdatedWithRecordsThatMatch) {
  const InterruptCase& c = GetParam();
  UseDefaultMachine();  // its first chip, holding the older firmware, for every board
  const std::string olderFirmware = machine.Read("dev0.bin");
  for (std::size_t i = 0; i < c.boards; ++i) machine.Write("dev" + std::to_string(i) + ".bin", olderFirmware);
  std::vector<ControllerJson> controllers = ControllersAtBuses(c.boards);
  controllers[0].faults = kInterruptInTheFirstErase;
  UseMachine(controllers);
  std::vector<std::vector<uint8_t>> before;
  for (std::size_t i = 0; i < c.boards; ++i) before.push_back(Flash(i));

  const TamselwinResult result = Run(c.arguments);

  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(records.size(), c.boards);
  std::size_t untouched = 0;
  for (std::size_t i = 0; i < c.boards; ++i) {
    const int bus = static_cast<int>(i) + 3;
    if (Flash(i) == before[i]) {
      ++untouched;
      EXPECT_EQ(records[i], Record(static_cast<int>(i), "241224000002", bus, "None")) << i;
    } else {
      ExpectUpdatedKeepingTables(before[i], Flash(i));
      EXPECT_EQ(records[i], Record(static_cast<int>(i), "241224000002", bus, "Pass")) << i;
    }
  }
  EXPECT_NE(Flash(0), before[0]) << "the board in flight is finished";
  EXPECT_GE(untouched, c.boards - c.mostStarted);
  EXPECT_NE(result.err.find("Interrupted: no further board is started"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Interrupted: " + std::to_string(untouched) + " of " + std::to_string(c.boards) +
                            " boards were not started and left unflashed:"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(work.Read("result.log"), "Pass\r\n") << "the verdict of the boards worked on";
  ExpectNoCarriedFileLeft();
}

INSTANTIATE_TEST_SUITE_P(Runs, InterruptedRunEndToEnd,
                         testing::Values(InterruptCase{"InTurn", {}, 2, 1},
                                         InterruptCase{"FourAtOnce", {"/J:4"}, 5, 4}),
                         [](const testing::TestParamInfo<InterruptCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tamsel
