/*
 * Decodes one line of a records file into a board or run record along a fast path. nlohmann's SAX
 * parser drives LineReader, which keeps a stack of the objects open in the line and matches each
 * name against its scope's key tables. It checks formats and ranges as values arrive and writes
 * them straight into a BoardRecord or RunRecord. It takes only lines of the expected shape:
 * "record" first, each name once, every schema field present, known fields of the right types. Any
 * refusal stops the parse, and ReadRecordLine passes the whole line to DecodeRecord; unknown names
 * are skipped with their whole value.
 */
#include "report/record_line.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/record_time.h"

namespace tamsel {

namespace {

using json = nlohmann::json;

// The objects of a record, by where they stand in it.
enum class Scope {
  // Kind turns this frame into kBoard or kRun in place; no separate frame is pushed for the
  // record.
  kTop,       // the record before its "record" kind is read
  kBoard,     // a board record
  kRun,       // a run record
  kOptions,   // "options"
  kChip,      // "chip"
  kFirmware,  // "firmware"
  kImage,     // "image"
  kStatus,    // "status"
  kTimes,     // "times_ms"
  // Its values are written through step_, which points at the StepTime being filled.
  kStep,      // one duration: a step of "times_ms", or a run's "time_ms"
  kTally,     // "tally"
  // Every name and value inside it, nested ones too, is accepted unread.
  kSkip,      // a value under a name the schema does not give: ignored
};

// Each field is also a bit in a frame's seen set, which records the names an object has already
// given.
enum class Field : uint8_t {
  // every record's head
  kRecord,
  kSchema,
  kRunId,
  kStation,
  kProgramVersion,
  kSimulated,
  kOptions,
  kStarted,
  kEnded,
  // a board's
  kSlot,
  kLocation,
  kVendorId,
  kDeviceId,
  kChip,
  kFirmware,
  kImage,
  kOperation,
  kStatus,
  kAttempts,
  kOutcome,
  kTimes,
  // a run's
  kVerdict,
  kTally,
  kExitCode,
  kRunTime,
  // "options"
  kRunOperation,
  kJobs,
  kFast,
  kVersionLimit,
  // "chip"
  kJedec,
  kChipName,
  kSizeKiB,
  kSupported,
  // "firmware"
  kRunningBefore,
  kStoredBefore,
  kStoredAfter,
  // "image"
  kImageFile,
  kImageSize,
  kCrc32,
  // "status"
  kStatusCode,
  kStatusMessage,
  // "times_ms"
  kErase,
  kBlankCheck,
  kProgram,
  kVerify,
  kBoardTime,
  // a duration
  kReal,
  kModeled,
  // "tally"
  kTallyBoards,
  kTallyPassed,
  kTallyFailed,
  kTallyNone,
  kNone,  // a name the schema does not give
};
// kNone never becomes a bit, since key() returns before marking an unknown name, so only the
// fields before it must fit in 64 bits.
static_assert(static_cast<int>(Field::kNone) <= 64, "a field is a bit of a 64-bit set");

struct Key {
  std::string_view name;
  Field field;
};

// The names of each object's fields, in the order the program writes them.
constexpr Key kHeadKeys[] = {
    {"record", Field::kRecord},
    {"schema", Field::kSchema},
    {"run_id", Field::kRunId},
    {"station", Field::kStation},
    {"program_version", Field::kProgramVersion},
    {"simulated", Field::kSimulated},
    {"options", Field::kOptions},
    {"started", Field::kStarted},
    {"ended", Field::kEnded},
};
constexpr Key kBoardKeys[] = {
    {"slot", Field::kSlot},          {"location", Field::kLocation},   {"vendor_id", Field::kVendorId},
    {"device_id", Field::kDeviceId}, {"chip", Field::kChip},           {"firmware", Field::kFirmware},
    {"image", Field::kImage},        {"operation", Field::kOperation}, {"status", Field::kStatus},
    {"attempts", Field::kAttempts},  {"outcome", Field::kOutcome},     {"times_ms", Field::kTimes},
};
// "image" is the same kImage that a board has; Image() sends it to the board's or the run's image
// according to the kind read.
constexpr Key kRunKeys[] = {
    {"image", Field::kImage},        {"verdict", Field::kVerdict}, {"tally", Field::kTally},
    {"exit_code", Field::kExitCode}, {"time_ms", Field::kRunTime},
};
// "operation" here is kRunOperation, the run's option, not a board's own kOperation.
constexpr Key kOptionsKeys[] = {
    {"operation", Field::kRunOperation},
    {"jobs", Field::kJobs},
    {"fast", Field::kFast},
    {"version_limit", Field::kVersionLimit},
};
constexpr Key kChipKeys[] = {
    {"jedec", Field::kJedec},
    {"name", Field::kChipName},
    {"size_kib", Field::kSizeKiB},
    {"supported", Field::kSupported},
};
constexpr Key kFirmwareKeys[] = {
    {"running_before", Field::kRunningBefore},
    {"stored_before", Field::kStoredBefore},
    {"stored_after", Field::kStoredAfter},
};
constexpr Key kImageKeys[] = {
    {"file", Field::kImageFile}, {"size", Field::kImageSize}, {"crc32", Field::kCrc32}};
constexpr Key kStatusKeys[] = {{"code", Field::kStatusCode}, {"message", Field::kStatusMessage}};
constexpr Key kTimesKeys[] = {
    {"erase", Field::kErase},   {"blank_check", Field::kBlankCheck}, {"program", Field::kProgram},
    {"verify", Field::kVerify}, {"board", Field::kBoardTime},
};
constexpr Key kStepKeys[] = {{"real", Field::kReal}, {"modeled", Field::kModeled}};
// A record's first name: its kind, which turns the object into a board or a
// run record. An object that ends before it is no record.
constexpr Key kTopKeys[] = {{"record", Field::kRecord}};
constexpr Key kTallyKeys[] = {
    {"boards", Field::kTallyBoards},
    {"passed", Field::kTallyPassed},
    {"failed", Field::kTallyFailed},
    {"none", Field::kTallyNone},
};

// The names of a scope beside those of the head every record starts with.
std::span<const Key> KeysOf(Scope scope) {
  switch (scope) {
    case Scope::kBoard:
      return kBoardKeys;
    case Scope::kRun:
      return kRunKeys;
    case Scope::kOptions:
      return kOptionsKeys;
    case Scope::kChip:
      return kChipKeys;
    case Scope::kFirmware:
      return kFirmwareKeys;
    case Scope::kImage:
      return kImageKeys;
    case Scope::kStatus:
      return kStatusKeys;
    case Scope::kTimes:
      return kTimesKeys;
    case Scope::kStep:
      return kStepKeys;
    case Scope::kTally:
      return kTallyKeys;
    case Scope::kTop:
      return kTopKeys;
    case Scope::kSkip:
      break;
  }
  return {};
}

// Only board and run records begin with the head, so only they look names up in kHeadKeys and
// require them.
bool HasHead(Scope scope) {
  return scope == Scope::kBoard || scope == Scope::kRun;
}

uint64_t Bit(Field field) {
  return uint64_t{1} << static_cast<unsigned>(field);
}

uint64_t BitsOf(std::span<const Key> keys) {
  uint64_t bits = 0;
  for (const Key& key : keys) {
    bits |= Bit(key.field);
  }
  return bits;
}

// Every field the schema gives is required (some may be null).
uint64_t RequiredOf(Scope scope) {
  // A board requires its 12 fields plus the 9 of the head. kTop requires only kRecord, so an
  // object that closes before giving "record" is refused.
  return BitsOf(KeysOf(scope)) | (HasHead(scope) ? BitsOf(kHeadKeys) : 0);
}

// Head names are searched first, then the scope's own. For example, "image" is kImage in a board
// but kNone in "options", where it is then ignored.
Field FieldOf(Scope scope, std::string_view name) {
  for (const std::span<const Key> keys :
       {HasHead(scope) ? std::span<const Key>(kHeadKeys) : std::span<const Key>(), KeysOf(scope)}) {
    for (const Key& key : keys) {
      if (key.name == name) {
        return key.field;
      }
    }
  }
  return Field::kNone;
}

template <typename Value>
struct Named {
  std::string_view name;
  Value value;
};

constexpr Named<RecordOperation> kOperations[] = {
    {"none", RecordOperation::kNone},
    {"erase", RecordOperation::kErase},
    {"update", RecordOperation::kUpdate},
    {"register_table", RecordOperation::kRegisterTable},
    {"erase_and_update", RecordOperation::kEraseAndUpdate},
    {"erase_and_register_table", RecordOperation::kEraseAndRegisterTable},
};
constexpr Named<BoardOutcome> kOutcomes[] = {
    {"pass", BoardOutcome::kPass}, {"fail", BoardOutcome::kFail}, {"none", BoardOutcome::kNone}};
constexpr Named<bool> kVerdicts[] = {{"pass", true}, {"fail", false}};

// This is an exact, case-sensitive match of a table name. With no match, value keeps what it had,
// and false refuses the line.
template <typename Value, std::size_t N>
bool Choose(const Named<Value> (&table)[N], std::string_view text, Value& value) {
  for (const Named<Value>& row : table) {
    if (row.name == text) {
      value = row.value;
      return true;
    }
  }
  return false;
}

// With anyCase both letter cases count. Otherwise only capitals count when upper is set, and only
// small letters when it is not, so HexDigit('b', false, true) is -1.
int HexDigit(char c, bool anyCase, bool upper) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if ((anyCase || upper) && c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if ((anyCase || !upper) && c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// N bytes as hex digit pairs of one case, optionally a blank between pairs.
template <std::size_t N>
bool HexBytes(std::string_view text, bool upper, bool separated, std::array<uint8_t, N>& bytes) {
  // The length is N pairs, plus N - 1 blanks if separated: 3 separated bytes take 8 characters, as
  // in "AB CD EF", and 2 unseparated bytes take 4, as in "10ec".
  const std::size_t step = separated ? 3 : 2;
  if (text.size() != N * step - (separated ? 1 : 0)) {
    return false;
  }
  for (std::size_t i = 0; i < N; ++i) {
    const int high = HexDigit(text[i * step], false, upper);
    const int low = HexDigit(text[i * step + 1], false, upper);
    // The last pair has no blank after it, hence the i + 1 < N test.
    if (high < 0 || low < 0 || (separated && i + 1 < N && text[i * step + 2] != ' ')) {
      return false;
    }
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// "bb:dd.f", hex digits of either case; device up to 1f, function up to 7.
bool Location(std::string_view text, BoardRecord& board) {
  // For example, "03:1f.7" gives bus 0x03, device 0x1F and function 7, while "03:20.0" is refused
  // because 0x20 is over 0x1F.
  if (text.size() != 7 || text[2] != ':' || text[5] != '.') {
    return false;
  }
  int digits[5];
  constexpr std::size_t kAt[] = {0, 1, 3, 4, 6};
  for (std::size_t i = 0; i < 5; ++i) {
    digits[i] = HexDigit(text[kAt[i]], true, false);
    if (digits[i] < 0) {
      return false;
    }
  }
  const int device = digits[2] * 16 + digits[3];
  if (device > 0x1F || digits[4] > 7) {
    return false;
  }
  board.bus = static_cast<uint8_t>(digits[0] * 16 + digits[1]);
  board.device = static_cast<uint8_t>(device);
  board.function = static_cast<uint8_t>(digits[4]);
  return true;
}

// On failure, when is left as it was, and false refuses the line.
bool Time(std::string_view text, LocalDateTime& when) {
  const std::optional<LocalDateTime> parsed = ParseRecordTime(text);
  if (parsed) {
    when = *parsed;
  }
  return parsed.has_value();
}

// The events of one line. Any handler returning false ends the parse: the
// line is not one this reader takes, and DecodeRecord decides.
class LineReader {
 public:
  using string_t = json::string_t;

  // Only the fields listed accept null, and they then stay empty; a null under any other schema
  // name refuses the line.
  bool null() {
    const Field field = Take();
    switch (field) {
      case Field::kVersionLimit:
      case Field::kChip:
      case Field::kStoredBefore:
      case Field::kStoredAfter:
      case Field::kImage:
      case Field::kErase:
      case Field::kBlankCheck:
      case Field::kProgram:
      case Field::kVerify:
      case Field::kModeled:
        return true;  // absent: as the record type starts
      case Field::kNone:
        // No frame means the null is the whole line, which is no record.
        return !frames_.empty();
      default:
        return false;
    }
  }

  bool boolean(bool value) {
    switch (Take()) {
      case Field::kSimulated:
        Context().simulated = value;
        return true;
      case Field::kFast:
        Context().options.fast = value;
        return true;
      case Field::kSupported:
        // chip is engaged at this point: start_object emplaced it when "chip" opened, and that is
        // the only scope where kSupported is found.
        board_.chip->supported = value;
        return true;
      case Field::kNone:
        return !frames_.empty();
      default:
        return false;
    }
  }

  bool number_unsigned(json::number_unsigned_t value) {
    // Each value is stored before its range is checked. A false return ends the parse, and the
    // half-filled record is never taken.
    const auto within = [value](uint64_t lowest, uint64_t highest) {
      return value >= lowest && value <= highest;
    };
    switch (Take()) {
      case Field::kSchema:
        // schema is only checked, from 1 up to kRecordSchemaVersion; it is not stored.
        return within(1, static_cast<uint64_t>(kRecordSchemaVersion));
      case Field::kJobs:
        Context().options.jobs = static_cast<int>(value);
        return within(1, 16);
      case Field::kSlot:
        board_.slot = static_cast<unsigned>(value);
        return within(0, 15);
      case Field::kAttempts:
        board_.attempts = static_cast<unsigned>(value);
        return within(0, 1000);
      case Field::kSizeKiB:
        board_.chip->sizeKiB = static_cast<uint32_t>(value);
        return within(0, 0xFFFFFFFF);
      case Field::kStatusCode:
        board_.statusCode = static_cast<uint32_t>(value);
        return within(0, 0xFFFFFFFF);
      case Field::kImageSize:
        Image()->size = value;
        return true;
      case Field::kReal:
        step_->realMs = value;
        return true;
      case Field::kModeled:
        step_->modeledMs = value;
        return true;
      case Field::kExitCode:
        run_.exitCode = static_cast<int>(value);
        return within(0, 255);
      case Field::kTallyBoards:
        run_.tally.boards = static_cast<unsigned>(value);
        return within(0, 16);
      case Field::kTallyPassed:
        run_.tally.passed = static_cast<unsigned>(value);
        return within(0, 16);
      case Field::kTallyFailed:
        run_.tally.failed = static_cast<unsigned>(value);
        return within(0, 16);
      case Field::kTallyNone:
        run_.tally.none = static_cast<unsigned>(value);
        return within(0, 16);
      case Field::kNone:
        return !frames_.empty();
      default:
        return false;
    }
  }

  // Negative and fractional numbers belong in no field this reader takes.
  bool number_integer(json::number_integer_t /*value*/) { return Take() == Field::kNone && !frames_.empty(); }
  bool number_float(json::number_float_t /*value*/, const string_t& /*text*/) {
    return Take() == Field::kNone && !frames_.empty();
  }
  bool binary(json::binary_t& /*value*/) { return false; }

  // Plain text fields are moved into the record. Formatted ones are parsed and checked, and a
  // malformed one refuses the line.
  bool string(string_t& text) {
    switch (Take()) {
      case Field::kRecord:
        return Kind(text);
      case Field::kRunId:
        Context().runId = std::move(text);
        return true;
      case Field::kStation:
        Context().station = std::move(text);
        return true;
      case Field::kProgramVersion:
        Context().programVersion = std::move(text);
        return true;
      case Field::kRunOperation:
        return Choose(kOperations, text, Context().options.operation);
      case Field::kVersionLimit:
        Context().options.versionLimit = std::move(text);
        return true;
      case Field::kStarted:
        // kind_ is known at this point: the top scope admits only "record" as the first name, so
        // the times go to the record of that kind.
        return Time(text, IsBoard() ? board_.started : run_.started);
      case Field::kEnded:
        return Time(text, IsBoard() ? board_.ended : run_.ended);
      case Field::kLocation:
        return Location(text, board_);
      case Field::kVendorId:
        return Id(text, board_.vendorId);
      case Field::kDeviceId:
        return Id(text, board_.deviceId);
      case Field::kJedec:
        // These are capital hex pairs separated by blanks. The firmware fields below take capital
        // pairs without blanks, while the vendor id, device id and crc32 take small letters.
        return HexBytes(text, true, true, board_.chip->jedec);
      case Field::kChipName:
        board_.chip->name = std::move(text);
        return true;
      case Field::kRunningBefore:
        return HexBytes(text, true, false, board_.runningBefore);
      case Field::kStoredBefore:
        // emplace engages the optional before parsing; if the text is refused, the whole line is
        // refused anyway.
        return HexBytes(text, true, false, board_.storedBefore.emplace());
      case Field::kStoredAfter:
        return HexBytes(text, true, false, board_.storedAfter.emplace());
      case Field::kImageFile:
        Image()->file = std::move(text);
        return true;
      case Field::kCrc32:
        return Crc(text);
      case Field::kOperation:
        return Choose(kOperations, text, board_.operation);
      case Field::kStatusMessage:
        board_.statusMessage = std::move(text);
        return true;
      case Field::kOutcome:
        return Choose(kOutcomes, text, board_.outcome);
      case Field::kVerdict:
        return Choose(kVerdicts, text, run_.passed);
      case Field::kNone:
        return !frames_.empty();
      default:
        return false;
    }
  }

  bool start_object(std::size_t /*elements*/) {
    if (frames_.empty()) {
      return Push(Scope::kTop);
    }
    // A nested object is taken only under a field whose value is an object, or skipped under an
    // unknown name. Under any other field it refuses the line.
    switch (Take()) {
      case Field::kOptions:
        return Push(Scope::kOptions);
      case Field::kChip:
        // Chip and image are engaged as their objects open, so their fields can be written in
        // place.
        board_.chip.emplace();
        return Push(Scope::kChip);
      case Field::kFirmware:
        return Push(Scope::kFirmware);
      case Field::kImage:
        Image().emplace();
        return Push(Scope::kImage);
      case Field::kStatus:
        return Push(Scope::kStatus);
      case Field::kTimes:
        return Push(Scope::kTimes);
      case Field::kTally:
        return Push(Scope::kTally);
      case Field::kErase:
        // Each step is engaged here, and step_ points at it until its object ends.
        return PushStep(&board_.times.erase.emplace());
      case Field::kBlankCheck:
        return PushStep(&board_.times.blankCheck.emplace());
      case Field::kProgram:
        return PushStep(&board_.times.program.emplace());
      case Field::kVerify:
        return PushStep(&board_.times.verify.emplace());
      case Field::kBoardTime:
        return PushStep(&board_.times.board);
      case Field::kRunTime:
        return PushStep(&run_.time);
      case Field::kNone:
        return Push(Scope::kSkip);
      default:
        return false;
    }
  }

  bool key(string_t& name) {
    Frame& frame = frames_.back();
    if (frame.scope == Scope::kSkip) {
      return true;
    }
    if (frame.scope == Scope::kTop) {
      pending_ = Field::kRecord;
      return name == "record";  // written first; a record with its kind later is DecodeRecord's
    }
    pending_ = FieldOf(frame.scope, name);
    if (pending_ == Field::kNone) {
      // An unknown name is not marked in seen; its value is then read with kNone and ignored.
      return true;
    }
    if ((frame.seen & Bit(pending_)) != 0) {
      return false;  // a name twice: the tree keeps the last, DecodeRecord decides
    }
    frame.seen |= Bit(pending_);
    return true;
  }

  bool end_object() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.scope == Scope::kSkip) {
      return true;
    }
    // Every field the scope requires must have appeared. A board without "times_ms" is refused
    // here, while "image": null counts as present.
    if ((frame.seen & RequiredOf(frame.scope)) != RequiredOf(frame.scope)) {
      return false;
    }
    if (frames_.empty()) {
      finished_ = true;
    } else if (frame.scope == Scope::kStep) {
      step_ = nullptr;
    }
    return true;
  }

  // Arrays belong to no schema field. Under a known name, or as the whole line, they refuse the
  // line; otherwise they open a skip frame.
  bool start_array(std::size_t /*elements*/) {
    return Take() == Field::kNone && !frames_.empty() && Push(Scope::kSkip);
  }
  bool end_array() {
    // This pops without checking, because every array pushed a kSkip frame and each object inside
    // it popped its own.
    frames_.pop_back();
    return true;
  }

  // Malformed JSON ends the parse here, and ReadRecordLine passes the line on to DecodeRecord.
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) {
    return false;
  }

  // The whole record was read (the object ended with every field there).
  bool finished() const { return finished_; }
  // Moves out the record of the kind read; call it once, after finished().
  DecodedRecord TakeRecord() {
    if (IsBoard()) {
      return std::move(board_);
    }
    return std::move(run_);
  }

 private:
  // seen has a bit for each field this object has named. key() checks it for repeats, and
  // end_object checks it against RequiredOf.
  struct Frame {
    Scope scope;
    uint64_t seen = 0;
  };

  bool Skipping() const { return !frames_.empty() && frames_.back().scope == Scope::kSkip; }

  // The field the value just read belongs to; kNone inside an ignored value.
  Field Take() {
    // Resetting pending_ lets each name be consumed by only one value.
    if (Skipping()) {
      return Field::kNone;
    }
    const Field field = pending_;
    pending_ = Field::kNone;
    return field;
  }

  // Known nesting is at most three frames (a board, "times_ms", a step), so reserving four usually
  // avoids regrowth.
  bool Push(Scope scope) {
    if (frames_.empty()) {
      frames_.reserve(4);
    }
    frames_.push_back(Frame{scope});
    return true;
  }
  bool PushStep(StepTime* step) {
    step_ = step;
    return Push(Scope::kStep);
  }

  // The top frame becomes the record's scope, with kRecord already marked as seen, so a second
  // "record" name counts as a repeat.
  bool Kind(std::string_view text) {
    if (text != "board" && text != "run") {
      return false;
    }
    kind_ = text == "board" ? Scope::kBoard : Scope::kRun;
    frames_.back().scope = kind_;
    frames_.back().seen = Bit(Field::kRecord);
    return true;
  }
  bool IsBoard() const { return kind_ == Scope::kBoard; }

  // The head's run fields go to the board's or the run's run context, by kind.
  RunContext& Context() { return IsBoard() ? board_.run : run_.run; }
  std::optional<ImageRecord>& Image() { return IsBoard() ? board_.image : run_.image; }

  static bool Id(std::string_view text, uint16_t& id) {
    std::array<uint8_t, 2> bytes{};
    if (!HexBytes(text, false, false, bytes)) {
      return false;
    }
    // The first byte is the high one: "10ec" gives 0x10EC.
    id = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
  }
  bool Crc(std::string_view text) {
    std::array<uint8_t, 4> bytes{};
    if (!HexBytes(text, false, false, bytes)) {
      return false;
    }
    // The most significant byte comes first: "1a2b3c4d" gives 0x1A2B3C4D.
    Image()->crc32 =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    return true;
  }

  std::vector<Frame> frames_;
  // The field named by the last key, waiting for its value; Take consumes it.
  Field pending_ = Field::kNone;
  StepTime* step_ = nullptr;
  // Set only when the outermost object closes with every field present.
  bool finished_ = false;
  // Stays kTop until Kind reads the record's kind; only the record of that kind is filled and
  // taken.
  Scope kind_ = Scope::kTop;
  BoardRecord board_;
  RunRecord run_;
};

}  // namespace

DecodedRecord ReadRecordLine(std::string_view line) {
  LineReader reader;
  // Only a line read through to a complete record comes from the reader. Names in another order, a
  // repeat, a missing field or an out-of-range value send the line to DecodeRecord.
  if (json::sax_parse(line.begin(), line.end(), &reader) && reader.finished()) {
    return reader.TakeRecord();
  }
  return DecodeRecord(line);
}

}  // namespace tamsel
