#pragma once
// Appends records to "tamselwin-records.jsonl" in the records directory (the
// directory of the daily log): each record one whole line, in one write in
// the system's append mode, so lines of other instances appending to the same
// file are never split or interleaved, and nothing written is ever rewritten.
// The file is created when absent, and only ever used as a regular file. A
// file that ends inside a line (a write cut short by a crash) gets a line
// feed before the next record, so the record stays whole.
//
// A record that cannot be written is reported on standard error and in the
// error trace; the callers go on, and their verdict never depends on it.

#include <string>
#include <string_view>

#include "files/records.h"

namespace tamsel {

// The records file's path in the directory.
std::string RecordsFilePath(const std::string& directory);

// Appends one encoded line (files/record_json.h). `what` names the record in
// the failure report ("the board record of slot 3"). True when it was written.
bool AppendRecordLine(const std::string& directory, std::string_view line, const std::string& what);

bool AppendBoardRecord(const std::string& directory, const BoardRecord& record);
bool AppendRunRecord(const std::string& directory, const RunRecord& record);

}  // namespace tamsel
