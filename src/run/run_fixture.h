#pragma once
// Test support: a run over a scanned simulated machine, in a working
// directory of its own, with the dialog recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/history_log.h"
#include "files/records.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/interrupt_request.h"
#include "platform/scratch_directory.h"
#include "records_support/record_schema_check.h"
#include "run/device_inventory.h"
#include "run/recording_run_dialog.h"
#include "run/run_controller.h"
#include "run/test_machine_json.h"
#include "sim/test_machine.h"

namespace tamsel {

// A scanned simulated machine, a working directory holding the default image
// as "1300BC00.ROM", and the state of an interactive update run over it (with
// the plain or the fast protocol), its records stamped 2026-12-10 09:05:07.
// No interrupt is pending at its start, and none is left at its end. The
// records it leaves in the records file are checked against their schema.
class RunFixture {
 public:
  explicit RunFixture(const std::vector<ControllerJson>& controllers, bool fast = false)
      : RunFixture(MachineJson(controllers), fast) {}
  explicit RunFixture(const std::string& machineJson, bool fast = false) : machine_(machineJson) {
    EXPECT_EQ(machine_.error(), "");
    if (fast) UseFastProtocol();
    state.options.fast = fast;
    ForgetInterrupts();
    g_iOverallPass = 0;
    state.clock = &clock;
    History().SetDirectory(work.dir());
    History().SetEcho(nullptr);
    const std::vector<uint8_t> image = BuildImage();
    work.Write("1300BC00.ROM", std::string(image.begin(), image.end()));
    state.m_szStartDir = work.dir();
    SetFixedText(state.m_pINI.iniPath, work.Path("584upd.ini"));
    SetFixedText(state.m_pINI.load_fw, work.Path("1300BC00.ROM"));
    state.m_pINI.update_qor_584_spi_flash_rom = 1;
    InitDevProcess(state.devices);
    state.m_pINI.DEV.fill(0);
    for (std::size_t i = 0; i < state.devices.uc584Host; ++i) {
      state.m_pINI.DEV[i] = 1;
    }
  }
  ~RunFixture() {
    if (std::filesystem::is_regular_file(work.Path(kRecordsFileName))) {
      EXPECT_TRUE(RecordsFileConformsToSchema(work.Path(kRecordsFileName)));
    }
    History().SetEcho(stdout);
    History().SetDirectory("");
    History().SetClock(nullptr);
    g_iOverallPass = 0;
    ForgetInterrupts();
  }

  void Run() { OnBnClickedButtonStart(state, dialog); }
  sim::Machine& machine() { return machine_.machine(); }

  // history.log's messages without their stamps.
  std::vector<std::string> HistoryMessages() const {
    std::vector<std::string> messages;
    std::istringstream lines(work.Read("history.log"));
    for (std::string line; std::getline(lines, line);) {
      messages.push_back(line.substr(20, line.size() - 21));
    }
    return messages;
  }
  bool HistoryHas(const std::string& message) const {
    const std::vector<std::string> messages = HistoryMessages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }
  // The FwUpdate column of the daily log's record lines, in order.
  std::vector<std::string> LoggedUpdates() const {
    std::vector<std::string> words;
    std::istringstream lines(work.Read("20261210.log"));
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string field;
      for (int column = 0; column <= 11 && std::getline(fields, field, '\t'); ++column) {
      }
      words.push_back(field);
    }
    return words;
  }
  std::vector<uint8_t> Flash(std::size_t controller) {
    const std::span<uint8_t> bytes = machine().FlashBytes(controller);
    return {bytes.begin(), bytes.end()};
  }

  FixedLocalClock clock{LocalDateTime{2026, 12, 10, 9, 5, 7, 0}};
  ScratchDirectory work;
  ProductionState state;
  RecordingRunDialog dialog;

 private:
  sim::TestMachine machine_;
};

inline std::vector<ControllerJson> WithFaultAt(std::size_t count, std::size_t index,
                                               const std::string& faults) {
  std::vector<ControllerJson> controllers = ControllersAtBuses(count);
  controllers[index].faults = faults;
  return controllers;
}

}  // namespace tamsel
