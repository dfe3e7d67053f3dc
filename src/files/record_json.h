#pragma once
// The records' JSON form (docs/records.md): each record one JSON object on
// one line, written and read with nlohmann/json.

#include <string>
#include <string_view>
#include <variant>

#include "files/records.h"

namespace tamsel {

// The record's line: its JSON object and a line feed.
std::string EncodeRecord(const BoardRecord& record);
std::string EncodeRecord(const RunRecord& record);

// Why a line holds no record this program can read.
struct RecordDecodeFailure {
  enum class Kind {
    kNotJson,       // not a JSON text (a truncated or garbled line)
    kNotARecord,    // JSON, but not an object with a known "record" kind
    kFutureSchema,  // a later schema version than this program reads
    kBadField,      // a field is missing, of the wrong type or out of range
  };
  Kind kind = Kind::kNotJson;
  std::string detail;  // which field, or where the text broke off
};

// A few words for a failure kind ("not JSON", ...).
const char* RecordDecodeFailureName(RecordDecodeFailure::Kind kind);

using DecodedRecord = std::variant<BoardRecord, RunRecord, RecordDecodeFailure>;

// Reads one line (without or with its line end). Fields this schema does not
// name are ignored; every field it names must be there with its type.
DecodedRecord DecodeRecord(std::string_view line);

}  // namespace tamsel
