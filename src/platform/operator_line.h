#pragma once
// Lines written for the operator and the calling script beside the records
// (what became of each device, what a run did, which file was taken): one
// whole line on standard error and, under /CMD, on standard output too,
// unless both streams end in the same place, where it is written once.

#include <string>

namespace tamsel {

void WriteOperatorLine(const std::string& text, bool alsoStandardOutput);

}  // namespace tamsel
