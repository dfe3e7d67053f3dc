#include "app/exit_code.h"

#include "files/records_file.h"

namespace tamsel {

int ExitCodeForEnding(RunEnding ending, const BoardCounts& boards) {
  if (ending != RunEnding::kPassed) {
    return kExitFailVerdict;
  }
  return boards.failed == 0 ? kExitSuccess : kExitPassWithFailures;
}

int ExitCodeAtProgramEnd(ProductionState& state, std::optional<int> requested) {
  const int code = requested ? *requested : ExitCodeForEnding(state.ending, state.boards);
  for (RunRecord& run : state.runRecords) {
    run.exitCode = code;
    AppendRunRecord(state.m_szStartDir, run);
  }
  state.runRecords.clear();
  return code;
}

}  // namespace tamsel
