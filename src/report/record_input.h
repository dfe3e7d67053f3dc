#pragma once
// The report's inputs: records files, and directories searched (with their
// subdirectories) for files whose names end in ".jsonl", as the stations
// copy them to a shared folder. Each file is read as a regular file (never a
// pipe or a device), a block at a time, one record a line.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/yield_summary.h"

namespace tamsel {

// The files the arguments name, in argument order, each directory's files in
// name order. An argument that is neither a file nor a directory is kept, so
// reading it reports why.
std::vector<std::string> RecordFilesOf(const std::vector<std::string>& arguments);

struct ReadProgress {
  const std::string& path;
  uint64_t bytesRead;
  uint64_t bytesTotal;
  uint64_t lines;
  bool done;  // the file was read to its end (or could not be)
};

// Reads every file into the summary, a block of lines at a time decoded on
// every core, calling `progress` when a file begins, after a block that
// brought the count of lines past another `linesPerStep`, and when it ends.
void ReadRecordFiles(const std::vector<std::string>& files, YieldSummary& summary,
                     const std::function<void(const ReadProgress&)>& progress,
                     uint64_t linesPerStep = 100000);

}  // namespace tamsel
