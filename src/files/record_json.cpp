/*
 * Converts board and run records to one-line JSON text and back. Encoding builds an ordered_json
 * object: first the head fields shared by both kinds (from Head), then the kind's own fields. It
 * dumps the object compactly and adds a line feed. Decoding parses the line, checks the "record"
 * kind and "schema" number in DecodeObject, then walks the object with Fields. Each Fields
 * accessor throws BadField at the first field that is missing, of the wrong type or out of range,
 * and DecodeRecord turns that, and any parser exception, into a RecordDecodeFailure. The Named
 * tables serve both directions: enum values become names on write, and names become values on
 * read.
 */
#include "files/record_json.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "files/record_time.h"

namespace tamsel {

namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

// Pairs a value with its schema name. Lookups scan the table in order, so in either direction the
// first matching row wins.
template <typename Value>
struct Named {
  Value value;
  const char* name;
};

// These spellings are written for both options.operation and the record's own operation field, and
// Choice accepts exactly these, letter case included.
constexpr Named<RecordOperation> kOperations[] = {
    {RecordOperation::kNone, "none"},
    {RecordOperation::kErase, "erase"},
    {RecordOperation::kUpdate, "update"},
    {RecordOperation::kRegisterTable, "register_table"},
    {RecordOperation::kEraseAndUpdate, "erase_and_update"},
    {RecordOperation::kEraseAndRegisterTable, "erase_and_register_table"},
};
constexpr Named<BoardOutcome> kOutcomes[] = {
    {BoardOutcome::kPass, "pass"}, {BoardOutcome::kFail, "fail"}, {BoardOutcome::kNone, "none"}};
// A run's passed flag is written as a verdict word, not as true or false; reading "pass" gives
// true and "fail" gives false.
constexpr Named<bool> kVerdicts[] = {{true, "pass"}, {false, "fail"}};

// Returns the name of the first row whose value matches. A value found in no row yields row 0's
// name instead of failing, so encoding never throws here.
template <typename Value, std::size_t N>
const char* NameOf(const Named<Value> (&table)[N], Value value) {
  for (const Named<Value>& row : table) {
    if (row.value == value) {
      return row.name;
    }
  }
  return table[0].name;
}

// Formats each byte with the given printf format, which must produce two digits to fit digits[3]
// with its terminator, and joins the results with separator. An empty span gives an empty string;
// bytes EF 30 13 with "%02X" and " " give "EF 30 13".
std::string Hex(std::span<const uint8_t> bytes, const char* format, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, format, bytes[i]);
    text += (i == 0 ? "" : separator);
    text += digits;
  }
  return text;
}

// Four lowercase hex digits, zero-padded: 0x1E9C gives "1e9c", which ReadId reads back with
// HexCase::kLower.
std::string Hex16(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// Bus and device become two lowercase hex digits each and function becomes one. Bus 4, device 0,
// function 0 give "04:00.0", the seven-character shape ReadLocation insists on.
std::string Location(uint8_t bus, uint8_t device, uint8_t function) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", bus, device, function);
  return text;
}

// Six version bytes become twelve uppercase hex digits with no separator, or JSON null when
// absent; ReadVersion reverses this.
ordered_json VersionJson(const std::optional<FirmwareVersion>& version) {
  return version ? ordered_json(Hex(*version, "%02X", "")) : ordered_json(nullptr);
}

// Gives null when the step is absent. Otherwise it gives an object whose "modeled" member is null
// when there is no modeled time, so ReadStep always finds both keys.
ordered_json StepJson(const std::optional<StepTime>& step) {
  if (!step) {
    return nullptr;
  }
  ordered_json object;
  object["real"] = step->realMs;
  object["modeled"] = step->modeledMs ? ordered_json(*step->modeledMs) : ordered_json(nullptr);
  return object;
}

ordered_json ImageJson(const std::optional<ImageRecord>& image) {
  if (!image) {
    return nullptr;
  }
  // Writes eight lowercase hex digits so ReadImage can read them back as four fixed byte pairs;
  // 0x0A1B2C3D becomes "0a1b2c3d".
  char crc[12];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(image->crc32));
  return ordered_json{{"file", image->file}, {"size", image->size}, {"crc32", crc}};
}

// The fields every record starts with.
ordered_json Head(const char* kind, const RunContext& run, const LocalDateTime& started,
                  const LocalDateTime& ended) {
  // ordered_json keeps insertion order, so the order of these assignments is the key order on the
  // line, and the exact-line tests depend on it.
  ordered_json object;
  object["record"] = kind;
  object["schema"] = kRecordSchemaVersion;
  object["run_id"] = run.runId;
  object["station"] = run.station;
  object["program_version"] = run.programVersion;
  object["simulated"] = run.simulated;
  object["options"] =
      ordered_json{{"operation", NameOf(kOperations, run.options.operation)},
                   {"jobs", run.options.jobs},
                   {"fast", run.options.fast},
                   {"version_limit", run.options.versionLimit ? ordered_json(*run.options.versionLimit)
                                                              : ordered_json(nullptr)}};
  object["started"] = FormatRecordTime(started);
  object["ended"] = FormatRecordTime(ended);
  return object;
}

// One line; text that is not valid UTF-8 (a host name or file name in a
// Windows code page) is written with U+FFFD in place of the bad bytes.
std::string Line(const ordered_json& object) {
  // Indent -1 gives compact output with no line break inside. ensure_ascii false leaves valid
  // UTF-8 untouched, and the replace handler stops dump from throwing on invalid bytes.
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

// Every optional part (chip, stored versions, image, step times) is written as null when absent,
// never left out, because the decoder requires each key it names to be present.
std::string EncodeRecord(const BoardRecord& record) {
  ordered_json object = Head("board", record.run, record.started, record.ended);
  object["slot"] = record.slot;
  object["location"] = Location(record.bus, record.device, record.function);
  object["vendor_id"] = Hex16(record.vendorId);
  object["device_id"] = Hex16(record.deviceId);
  if (record.chip) {
    // JEDEC bytes are uppercase and blank-separated; this is the one hex field decoded with
    // separated set.
    object["chip"] = ordered_json{{"jedec", Hex(record.chip->jedec, "%02X", " ")},
                                  {"name", record.chip->name},
                                  {"size_kib", record.chip->sizeKiB},
                                  {"supported", record.chip->supported}};
  } else {
    object["chip"] = nullptr;
  }
  // running_before is never optional, so it is written as plain hex without going through
  // VersionJson.
  object["firmware"] = ordered_json{{"running_before", Hex(record.runningBefore, "%02X", "")},
                                    {"stored_before", VersionJson(record.storedBefore)},
                                    {"stored_after", VersionJson(record.storedAfter)}};
  object["image"] = ImageJson(record.image);
  object["operation"] = NameOf(kOperations, record.operation);
  object["status"] = ordered_json{{"code", record.statusCode}, {"message", record.statusMessage}};
  object["attempts"] = record.attempts;
  object["outcome"] = NameOf(kOutcomes, record.outcome);
  object["times_ms"] = ordered_json{{"erase", StepJson(record.times.erase)},
                                    {"blank_check", StepJson(record.times.blankCheck)},
                                    {"program", StepJson(record.times.program)},
                                    {"verify", StepJson(record.times.verify)},
                                    {"board", StepJson(record.times.board)}};
  return Line(object);
}

std::string EncodeRecord(const RunRecord& record) {
  ordered_json object = Head("run", record.run, record.started, record.ended);
  object["image"] = ImageJson(record.image);
  // A run's verdict, tally, exit code and total time stand in for the per-board fields.
  object["verdict"] = NameOf(kVerdicts, record.passed);
  object["tally"] = ordered_json{{"boards", record.tally.boards},
                                 {"passed", record.tally.passed},
                                 {"failed", record.tally.failed},
                                 {"none", record.tally.none}};
  object["exit_code"] = record.exitCode;
  object["time_ms"] = StepJson(record.time);
  return Line(object);
}

namespace {

// Thrown inside DecodeRecord only: a field that is not as the schema says.
struct BadField {
  // Fail is the only place that throws this, so kind is always kBadField.
  RecordDecodeFailure::Kind kind;
  std::string detail;
};

// Selects which letter case HexByte accepts; the other case is rejected, so "1E9C" fails where
// "1e9c" is expected.
enum class HexCase { kUpper, kLower };

// Throws instead of returning, so a failure deep in a nested read unwinds straight to
// DecodeRecord. A detail reads like "options.jobs: not a whole number in range".
[[noreturn]] void Fail(const std::string& path, const char* what) {
  throw BadField{RecordDecodeFailure::Kind::kBadField, path + ": " + what};
}

// One JSON object of a record, with its path for the failure's words.
class Fields {
 public:
  // Keeps a reference to object, so the parsed json must outlive every Fields made from it,
  // including children built by Object.
  Fields(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

  // Every accessor goes through here, so a missing key fails as "missing" before any type check.
  // Keys the schema does not name are never looked at.
  const json& Member(const char* key) const {
    const auto found = object_.find(key);
    if (found == object_.end()) {
      Fail(PathOf(key), "missing");
    }
    return *found;
  }
  // A missing key still fails here, so an optional field must be present, either as null or with
  // its value.
  bool IsNull(const char* key) const { return Member(key).is_null(); }

  std::string Text(const char* key) const {
    const json& value = Member(key);
    if (!value.is_string()) {
      Fail(PathOf(key), "not a text");
    }
    return value.get<std::string>();
  }
  std::optional<std::string> OptionalText(const char* key) const {
    return IsNull(key) ? std::nullopt : std::optional<std::string>(Text(key));
  }
  // Only non-negative integers pass. In nlohmann/json, -1 and 1.5 are not unsigned, so they fail,
  // as does any value above largest (slot 16 against 15).
  uint64_t Count(const char* key, uint64_t largest = std::numeric_limits<uint64_t>::max()) const {
    const json& value = Member(key);
    if (!value.is_number_unsigned() || value.get<uint64_t>() > largest) {
      Fail(PathOf(key), "not a whole number in range");
    }
    return value.get<uint64_t>();
  }
  // Accepts signed or unsigned integers within lowest..highest inclusive; jobs 17 against 1..16
  // fails.
  int64_t Integer(const char* key, int64_t lowest, int64_t highest) const {
    const json& value = Member(key);
    if (!value.is_number_integer() || value.get<int64_t>() < lowest || value.get<int64_t>() > highest) {
      Fail(PathOf(key), "not a whole number in range");
    }
    return value.get<int64_t>();
  }
  // Only JSON true or false passes; 1 or "true" fail.
  bool Flag(const char* key) const {
    const json& value = Member(key);
    if (!value.is_boolean()) {
      Fail(PathOf(key), "not true or false");
    }
    return value.get<bool>();
  }
  // The child's path extends this one, so a failure inside chip reads "chip.<key>".
  Fields Object(const char* key) const {
    const json& value = Member(key);
    if (!value.is_object()) {
      Fail(PathOf(key), "not an object");
    }
    return Fields(value, PathOf(key));
  }
  std::optional<Fields> OptionalObject(const char* key) const {
    return IsNull(key) ? std::nullopt : std::optional<Fields>(Object(key));
  }
  template <typename Value, std::size_t N>
  Value Choice(const char* key, const Named<Value> (&table)[N]) const {
    const std::string text = Text(key);
    for (const Named<Value>& row : table) {
      if (text == row.name) {
        return row.value;
      }
    }
    Fail(PathOf(key), "not one of the names the schema gives");
  }
  LocalDateTime Time(const char* key) const {
    // ParseRecordTime decides which forms are accepted; any text it rejects becomes a field
    // failure here.
    const std::optional<LocalDateTime> when = ParseRecordTime(Text(key));
    if (!when) {
      Fail(PathOf(key), "not an ISO 8601 time with its UTC offset");
    }
    return *when;
  }
  // Hex digit pairs in the case the schema gives, optionally separated by
  // blanks ("EF 30 13", "25061300BC00", "1e9c").
  template <std::size_t N>
  std::array<uint8_t, N> HexBytes(const char* key, HexCase letters, bool separated = false) const {
    const std::string text = Text(key);
    const std::size_t step = separated ? 3 : 2;
    std::array<uint8_t, N> bytes{};
    if (text.size() != N * step - (separated ? 1 : 0)) {
      Fail(PathOf(key), "not the hex digits the schema gives");
    }
    for (std::size_t i = 0; i < N; ++i) {
      const std::optional<uint8_t> byte = HexByte(text, i * step, letters);
      if (!byte || (separated && i + 1 < N && text[i * step + 2] != ' ')) {
        Fail(PathOf(key), "not the hex digits the schema gives");
      }
      bytes[i] = *byte;
    }
    return bytes;
  }

 private:
  // Builds the dotted path: a bare "slot" at the root, "times_ms.erase" one level down.
  std::string PathOf(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

  // Decodes the two characters at position at as one byte, accepting digits and only the six
  // letters of the given case: 'e' then '9' give 0xE9, anything else gives nullopt.
  static std::optional<uint8_t> HexByte(const std::string& text, std::size_t at, HexCase letters) {
    const char a = letters == HexCase::kUpper ? 'A' : 'a';
    unsigned value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
      const char c = text[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= a && c <= a + 5 ? c - a + 10 : -1;
      if (digit < 0) {
        return std::nullopt;
      }
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint8_t>(value);
  }

  const json& object_;
  std::string path_;
};

// Reads the head fields both kinds share. When several fields are bad, the order of these reads
// decides which one is reported.
RunContext ReadRunContext(const Fields& fields) {
  RunContext run;
  run.runId = fields.Text("run_id");
  run.station = fields.Text("station");
  run.programVersion = fields.Text("program_version");
  run.simulated = fields.Flag("simulated");
  const Fields options = fields.Object("options");
  run.options.operation = options.Choice("operation", kOperations);
  run.options.jobs = static_cast<int>(options.Integer("jobs", 1, 16));
  run.options.fast = options.Flag("fast");
  run.options.versionLimit = options.OptionalText("version_limit");
  return run;
}

// Null gives nullopt. Otherwise real is required; modeled may be null, but its key must still be
// there.
std::optional<StepTime> ReadStep(const Fields& fields, const char* key) {
  const std::optional<Fields> step = fields.OptionalObject(key);
  if (!step) {
    return std::nullopt;
  }
  StepTime time;
  time.realMs = step->Count("real");
  if (!step->IsNull("modeled")) {
    time.modeledMs = step->Count("modeled");
  }
  return time;
}

// A duration that must be there: null fails as "not an object".
StepTime RequiredStep(const Fields& fields, const char* key) {
  // This call only checks that the key holds a non-null object; after it, ReadStep cannot return
  // nullopt, so the dereference always has a value.
  static_cast<void>(fields.Object(key));
  return *ReadStep(fields, key);
}

std::optional<ImageRecord> ReadImage(const Fields& fields) {
  const std::optional<Fields> image = fields.OptionalObject("image");
  if (!image) {
    return std::nullopt;
  }
  // crc32 must be exactly eight lowercase hex digits. The four bytes are joined with the first
  // pair highest, so "0a1b2c3d" gives 0x0A1B2C3D.
  const std::array<uint8_t, 4> crc = image->HexBytes<4>("crc32", HexCase::kLower);
  return ImageRecord{image->Text("file"), image->Count("size"),
                     (uint32_t{crc[0]} << 24) | (uint32_t{crc[1]} << 16) | (uint32_t{crc[2]} << 8) | crc[3]};
}

std::optional<FirmwareVersion> ReadVersion(const Fields& fields, const char* key) {
  // Null means no version; otherwise twelve uppercase hex digits are required, so the text "None"
  // fails on its length.
  return fields.IsNull(key) ? std::nullopt
                            : std::optional<FirmwareVersion>(fields.HexBytes<6>(key, HexCase::kUpper));
}

void ReadLocation(const Fields& fields, BoardRecord& record) {
  const std::string text = fields.Text("location");
  unsigned bus = 0;
  unsigned device = 0;
  unsigned function = 0;
  char end = 0;
  // The size check rejects missing or extra characters that sscanf alone would let through. A
  // trailing %c that converts raises the count to 4 and is refused. The separator positions and
  // the limits device at most 0x1F and function at most 7 are checked after, so "04:20.0" fails on
  // device 0x20.
  if (text.size() != 7 || std::sscanf(text.c_str(), "%2x:%2x.%1x%c", &bus, &device, &function, &end) != 3 ||
      text[2] != ':' || text[5] != '.' || device > 0x1F || function > 7) {
    // The path is given literally because location sits at the root.
    Fail("location", "not a PCI location bb:dd.f");
  }
  record.bus = static_cast<uint8_t>(bus);
  record.device = static_cast<uint8_t>(device);
  record.function = static_cast<uint8_t>(function);
}

uint16_t ReadId(const Fields& fields, const char* key) {
  // Two lowercase bytes, high byte first: "1e9c" gives 0x1E9C.
  const std::array<uint8_t, 2> bytes = fields.HexBytes<2>(key, HexCase::kLower);
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Fields are read in this order and any read may throw. Slot is at most 15, attempts at most 1000,
// and the status code must fit 32 bits. Among the step times, only board is required.
BoardRecord ReadBoard(const Fields& fields, RunContext run) {
  BoardRecord record;
  record.run = std::move(run);
  record.started = fields.Time("started");
  record.ended = fields.Time("ended");
  record.slot = static_cast<unsigned>(fields.Count("slot", 15));
  ReadLocation(fields, record);
  record.vendorId = ReadId(fields, "vendor_id");
  record.deviceId = ReadId(fields, "device_id");
  if (const std::optional<Fields> chip = fields.OptionalObject("chip")) {
    record.chip =
        ChipRecord{chip->HexBytes<3>("jedec", HexCase::kUpper, true), chip->Text("name"),
                   static_cast<uint32_t>(chip->Count("size_kib", 0xFFFFFFFF)), chip->Flag("supported")};
  }
  const Fields firmware = fields.Object("firmware");
  record.runningBefore = firmware.HexBytes<6>("running_before", HexCase::kUpper);
  record.storedBefore = ReadVersion(firmware, "stored_before");
  record.storedAfter = ReadVersion(firmware, "stored_after");
  record.image = ReadImage(fields);
  record.operation = fields.Choice("operation", kOperations);
  const Fields status = fields.Object("status");
  record.statusCode = static_cast<uint32_t>(status.Count("code", 0xFFFFFFFF));
  record.statusMessage = status.Text("message");
  record.attempts = static_cast<unsigned>(fields.Count("attempts", 1000));
  record.outcome = fields.Choice("outcome", kOutcomes);
  const Fields times = fields.Object("times_ms");
  record.times.erase = ReadStep(times, "erase");
  record.times.blankCheck = ReadStep(times, "blank_check");
  record.times.program = ReadStep(times, "program");
  record.times.verify = ReadStep(times, "verify");
  record.times.board = RequiredStep(times, "board");
  return record;
}

// Each tally count is capped at 16 separately, and the counts are not checked against each other;
// exit_code must lie in 0..255.
RunRecord ReadRun(const Fields& fields, RunContext run) {
  RunRecord record;
  record.run = std::move(run);
  record.started = fields.Time("started");
  record.ended = fields.Time("ended");
  record.image = ReadImage(fields);
  record.passed = fields.Choice("verdict", kVerdicts);
  const Fields tally = fields.Object("tally");
  record.tally.boards = static_cast<unsigned>(tally.Count("boards", 16));
  record.tally.passed = static_cast<unsigned>(tally.Count("passed", 16));
  record.tally.failed = static_cast<unsigned>(tally.Count("failed", 16));
  record.tally.none = static_cast<unsigned>(tally.Count("none", 16));
  record.exitCode = static_cast<int>(fields.Integer("exit_code", 0, 255));
  record.time = RequiredStep(fields, "time_ms");
  return record;
}

// The kind and schema are checked by hand before any Fields read, so they fail as kNotARecord or
// kFutureSchema, not as a general field failure. Schema 0, a string or a negative number counts as
// a bad field; a number above kRecordSchemaVersion counts as a later schema.
DecodedRecord DecodeObject(const json& object) {
  if (!object.is_object()) {
    return RecordDecodeFailure{RecordDecodeFailure::Kind::kNotARecord, "not a JSON object"};
  }
  const auto kind = object.find("record");
  const auto schema = object.find("schema");
  if (kind == object.end() || !kind->is_string() || (*kind != "board" && *kind != "run")) {
    return RecordDecodeFailure{RecordDecodeFailure::Kind::kNotARecord, "no \"record\": \"board\" or \"run\""};
  }
  if (schema == object.end() || !schema->is_number_unsigned() || schema->get<uint64_t>() == 0) {
    return RecordDecodeFailure{RecordDecodeFailure::Kind::kBadField, "schema: not a version number"};
  }
  if (schema->get<uint64_t>() > static_cast<uint64_t>(kRecordSchemaVersion)) {
    return RecordDecodeFailure{RecordDecodeFailure::Kind::kFutureSchema,
                               "schema " + std::to_string(schema->get<uint64_t>()) + ", this program reads " +
                                   std::to_string(kRecordSchemaVersion)};
  }
  // Only after the checks above is the object walked, and from here on every failure arrives as a
  // thrown BadField.
  const Fields fields(object, "");
  RunContext run = ReadRunContext(fields);
  if (*kind == "board") {
    return ReadBoard(fields, std::move(run));
  }
  return ReadRun(fields, std::move(run));
}

}  // namespace

const char* RecordDecodeFailureName(RecordDecodeFailure::Kind kind) {
  constexpr Named<RecordDecodeFailure::Kind> kNames[] = {
      {RecordDecodeFailure::Kind::kNotJson, "not JSON (a truncated or garbled line)"},
      {RecordDecodeFailure::Kind::kNotARecord, "not a record"},
      {RecordDecodeFailure::Kind::kFutureSchema, "a later schema version"},
      {RecordDecodeFailure::Kind::kBadField, "a field not as the schema says"},
  };
  // Through NameOf, a kind missing from the table falls back to the first row's words.
  return NameOf(kNames, kind);
}

DecodedRecord DecodeRecord(std::string_view line) {
  json object;
  try {
    // Parsing from the view's iterators needs no terminator. The parser skips trailing whitespace,
    // so a line end such as "\r\n" after the object is accepted.
    object = json::parse(line.begin(), line.end());
  } catch (const json::parse_error& error) {
    return RecordDecodeFailure{RecordDecodeFailure::Kind::kNotJson,
                               "the text breaks off or goes wrong at byte " + std::to_string(error.byte)};
  } catch (const json::exception&) {
    // The parser's other refusal: a number too large for any type ("1e999").
    return RecordDecodeFailure{RecordDecodeFailure::Kind::kNotJson, "a number out of any range"};
  }
  try {
    // Only BadField needs catching here; DecodeObject returns its other failures directly.
    return DecodeObject(object);
  } catch (const BadField& bad) {
    return RecordDecodeFailure{bad.kind, bad.detail};
  }
}

}  // namespace tamsel
