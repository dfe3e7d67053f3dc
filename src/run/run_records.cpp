/*
 * Builds a run's machine-readable records. The constructor stamps the run's context and its start
 * on the local clock, the tick clock and, on a simulated machine, the station's modeled time.
 * TakeImage sets the image record that every later board record copies, so it must run before the
 * boards are recorded. Board fills a record from the slot and its work, counts it into the run
 * tally and appends it. NotStarted records a zero-length, uncounted board. End returns a copy
 * stamped with the end times.
 */
#include "run/run_records.h"

#include "files/record_sources.h"
#include "files/records_file.h"
#include "files/run_identifier.h"
#include "files/station_name.h"
#include "hw/controller_time.h"
#include "hw/hardware_operations.h"
#include "platform/hardware_platform.h"
#include "run/op_status.h"

namespace tamsel {

namespace {

std::optional<std::string> VersionLimitOf(const VersionRestriction& restriction) {
  // Only exactly 1 turns the limit on; any other value records no limit.
  if (restriction.m_bLimitFWVer != 1) {
    return std::nullopt;
  }
  return restriction.strLimitFWVer;
}

RunContext ContextOf(const ProductionState& state) {
  return RunContext{NewRunIdentifier(), CurrentStationName(), TAMSEL_VERSION, OnSimulatedMachine(),
                    RunOptionsRecord{OperationOf(state.m_pINI), state.options.jobs, state.options.fast,
                                     VersionLimitOf(state.restriction)}};
}

void Count(RunTally& tally, BoardOutcome outcome) {
  ++tally.boards;
  // The nested conditional picks which counter to increment; any outcome other than pass or fail
  // counts as none.
  ++(outcome == BoardOutcome::kPass   ? tally.passed
     : outcome == BoardOutcome::kFail ? tally.failed
                                      : tally.none);
}

}  // namespace

bool OnSimulatedMachine() {
  const HardwarePlatform* platform = BoundHardwarePlatform();
  return platform != nullptr && platform->IsSimulator();
}

RunRecords::RunRecords(const ProductionState& state)
    : localClock_(*state.clock), realClock_(*state.realClock) {
  run_.run = ContextOf(state);
  run_.started = localClock_.Now();
  realStartMs_ = realClock_.NowMs();
  // Off a simulated machine no modeled start is kept, and End leaves the modeled time unset.
  if (run_.run.simulated) {
    modeledStartNs_ = StationTimeNs();
  }
}

void RunRecords::TakeImage(const FirmwareFile& firmware) {
  // A failed check, or a file without an image, leaves the previous image record in place.
  if (firmware.iCheckFwStatus == op_status::kFileCheckPassed && firmware.holdsImage()) {
    run_.image = ImageRecordOf(firmware.pSpiromFileName(), *firmware.pSpiromBuffer);
  }
}

void RunRecords::Board(const ProductionState& state, std::size_t index, bool counted, const BoardWork& work) {
  const DeviceSlot& slot = state.devices.slots[index];
  BoardRecord record;
  record.run = run_.run;
  record.started = work.started;
  record.ended = work.ended;
  FillFromSlot(record, index, slot);
  record.storedAfter = work.storedAfter;
  record.image = run_.image;
  record.operation = run_.run.options.operation;
  record.statusCode = slot.status;
  record.statusMessage = OpStatusMessage(slot.status);
  record.attempts = work.attempts;
  // An uncounted board gets kNone whatever its status, so refused boards land in the tally's none
  // count.
  record.outcome = counted ? OutcomeOf(slot.status) : BoardOutcome::kNone;
  record.times = work.times;
  Count(run_.tally, record.outcome);
  AppendBoardRecord(state.m_szStartDir, record);
}

void RunRecords::NotStarted(const ProductionState& state, std::size_t index) {
  BoardWork work;
  work.started = localClock_.Now();
  work.ended = work.started;
  // On a simulated machine the board's modeled time is 0 rather than absent.
  work.times.board.modeledMs = run_.run.simulated ? std::optional<uint64_t>(0) : std::nullopt;
  Board(state, index, false, work);
}

RunRecord RunRecords::End() const {
  // A copy is stamped, so End leaves the kept record unchanged and can be called more than once.
  RunRecord run = run_;
  run.ended = localClock_.Now();
  run.time.realMs = static_cast<uint32_t>(realClock_.NowMs() - realStartMs_);
  if (modeledStartNs_) {
    // Nanoseconds are truncated to whole milliseconds: 2'499'999 ns gives 2 ms.
    run.time.modeledMs = (StationTimeNs() - *modeledStartNs_) / 1'000'000u;
  }
  return run;
}

}  // namespace tamsel
