/*
 * Turns a run's ending and its failed-board count into the process exit code.
 */
#include "app/exit_code.h"

namespace tamsel {

int ExitCodeForEnding(RunEnding ending, const BoardCounts& boards) {
  if (ending != RunEnding::kPassed) {
    return kExitFailVerdict;
  }
  return boards.failed == 0 ? kExitSuccess : kExitPassWithFailures;
}

}  // namespace tamsel
