#pragma once
// The process's exit code where the program sets none of its own (/?, /O and
// a refused option set theirs): taken from what the program decided, never
// read back from a file. 0 only for a run in which every device worked on
// passed; 3 for a "Pass" verdict beside a device that failed; 2 for a "Fail"
// verdict (written or not), an operator's accept without a passing run, and
// anything else. Devices the version restriction refused are no failures.

#include "run/production_state.h"

namespace tamsel {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailVerdict = 2;
inline constexpr int kExitPassWithFailures = 3;
// A start refused because another instance works on the same machine.
inline constexpr int kExitAnotherInstance = 2;
// A start refused because its working directory cannot be named.
inline constexpr int kExitUnnamableDirectory = 2;

int ExitCodeForEnding(RunEnding ending, const BoardCounts& boards);

}  // namespace tamsel
