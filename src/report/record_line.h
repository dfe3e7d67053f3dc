#pragma once
// Reading a records line for the report, fast: the JSON text goes through
// nlohmann/json's event (SAX) interface straight into the record type, with no
// JSON tree built and thrown away for each of the hundreds of thousands of
// lines. Only a line as the program writes it takes that way: every field once,
// of its type, in its range. Anything else (a field twice, a wrong type, a
// value out of range, broken JSON, a later schema) is decoded by DecodeRecord,
// so a line always gives what DecodeRecord gives, failures and their words
// included.

#include <string_view>

#include "files/record_json.h"

namespace tamsel {

DecodedRecord ReadRecordLine(std::string_view line);

}  // namespace tamsel
