#pragma once
// Whether standard output and standard error end in the same place (one
// terminal or console, one file): a line meant for both is then written once.

namespace tamsel {

bool StandardOutputIsStandardError();

}  // namespace tamsel
