// Feeds arbitrary text to the records reader, as tamselwin-report meets it
// in files copied from many stations. A line it takes as a record must come
// back the same when written and read again, the report's fast line reader
// must give exactly what the reader gives (failures and their words
// included), and the report's summary must take whatever the reader returns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "files/record_json.h"
#include "report/record_line.h"
#include "report/yield_summary.h"

namespace {

using namespace tamsel;

void Check(bool promise) {
  if (!promise) __builtin_trap();
}

template <typename Record>
void CheckRoundTrip(const DecodedRecord& decoded) {
  if (const auto* record = std::get_if<Record>(&decoded)) {
    const std::string line = EncodeRecord(*record);
    Check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
    const DecodedRecord again = DecodeRecord(line);
    const auto* same = std::get_if<Record>(&again);
    Check(same != nullptr && *same == *record);
  }
}

bool SameDecoding(const DecodedRecord& a, const DecodedRecord& b) {
  if (a.index() != b.index()) return false;
  if (const auto* failure = std::get_if<RecordDecodeFailure>(&a)) {
    const auto& other = std::get<RecordDecodeFailure>(b);
    return failure->kind == other.kind && failure->detail == other.detail;
  }
  if (const auto* board = std::get_if<BoardRecord>(&a)) return *board == std::get<BoardRecord>(b);
  return std::get<RunRecord>(a) == std::get<RunRecord>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const DecodedRecord decoded = DecodeRecord(line);
  Check(SameDecoding(ReadRecordLine(line), decoded));
  CheckRoundTrip<BoardRecord>(decoded);
  CheckRoundTrip<RunRecord>(decoded);
  YieldSummary summary;
  summary.BeginInput("fuzz.jsonl");
  summary.Add(decoded, 1);
  summary.Add(decoded, 2);  // the same record again counts once
  Check(summary.totals.passed + summary.totals.failed + summary.totals.none <= 1);
  return 0;
}
