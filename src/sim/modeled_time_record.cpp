/*
 * Builds the JSON text of the modeled-time record from a Machine's station clock and
 * per-controller accounting, then writes it as a whole file into the machine directory. Each
 * controller gives one object, in index order.
 */
#include "sim/modeled_time_record.h"

#include <span>

#include "platform/path_style.h"
#include "sim/regular_file.h"

namespace tamsel::sim {

namespace {

// Truncates rather than rounds: 1,999,999 ns gives "1".
std::string Milliseconds(uint64_t nanoseconds) {
  return std::to_string(nanoseconds / 1'000'000u);
}

std::string ControllerLine(const Machine& machine, std::size_t controller) {
  const ControllerAccounting a = machine.Accounting(controller);
  // Reports register accesses as reads plus writes; every time field goes through the same
  // millisecond truncation.
  return "    { \"location\": \"" + FormatLocation(machine.Description().controllers[controller].location) +
         "\", \"busy_ms\": " + Milliseconds(a.busyNs) + ", \"done_at_ms\": " + Milliseconds(a.lastEndNs) +
         ",\n      \"requests\": " + std::to_string(a.requests) +
         ", \"config_requests\": " + std::to_string(a.configRequests) +
         ", \"memory_requests\": " + std::to_string(a.memoryRequests) +
         ", \"register_accesses\": " + std::to_string(a.registers.reads + a.registers.writes) +
         ",\n      \"mechanism_wait_ms\": " + Milliseconds(a.waits.mechanismNs) +
         ", \"session_wait_ms\": " + Milliseconds(a.waits.sessionNs) +
         ", \"processor_wait_ms\": " + Milliseconds(a.waits.processorNs) + " }";
}

}  // namespace

std::string ModeledTimeRecord(const Machine& machine) {
  std::string text =
      "{\n  \"station_ms\": " + Milliseconds(machine.StationNowNs()) + ",\n  \"controllers\": [";
  for (std::size_t c = 0; c < machine.ControllerCount(); ++c) {
    // The first entry follows a newline and later ones a comma and newline, so no trailing comma
    // is produced.
    text += (c == 0 ? "\n" : ",\n") + ControllerLine(machine, c);
  }
  // With no controllers the array closes at once as "[]"; otherwise the closing bracket goes on
  // its own indented line.
  text += machine.ControllerCount() == 0 ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

bool WriteModeledTimeRecord(const std::string& directory, const Machine& machine, std::string& error) {
  const std::string text = ModeledTimeRecord(machine);
  // Views the string's characters as bytes without copying them, since ReplaceRegularFile takes a
  // byte span.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return ReplaceRegularFile(JoinPath(directory, kModeledTimeFileName), std::span(bytes, text.size()), error);
}

}  // namespace tamsel::sim
