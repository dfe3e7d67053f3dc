#pragma once
// Test support: start-up run in a scratch working directory with a recording
// dialog, and the files a build without the real image carries.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/recording_start_up_dialog.h"
#include "app/start_up.h"
#include "files/history_log.h"
#include "hw/hardware_operations.h"
#include "imagegen/image_builder.h"
#include "platform/scratch_directory.h"
#include "platform/trace.h"

namespace tamsel {

// No machine is bound here unless a test binds one, so the driver never loads
// and start-up stops after the settings and the options.
class StartUp : public ::testing::Test {
 protected:
  StartUp() : previous_(std::filesystem::current_path()), level_(g_nDebugLevel) {
    std::filesystem::current_path(work_.dir());
    History().SetEcho(nullptr);
    BindHardwarePlatform(nullptr);
  }
  ~StartUp() override {
    History().SetEcho(stdout);
    std::filesystem::current_path(previous_);
    g_nDebugLevel = level_;
  }
  bool WorkDirectoryEmpty() const { return std::filesystem::is_empty(work_.dir()); }
  std::string ReadWorkFile(std::string_view name) const { return work_.Read(name); }
  // The day's production log: the one file named like "20250613.log".
  std::string ProductionLog() const {
    for (const auto& entry : std::filesystem::directory_iterator(work_.dir())) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.ends_with(".log") && name.find_first_not_of("0123456789") == 8) {
        return work_.Read(name);
      }
    }
    return {};
  }

  ProductionState state;
  RecordingStartUpDialog dialog;

 private:
  ScratchDirectory work_;
  std::filesystem::path previous_;
  int level_;
};

// The files a build without the real image carries: the settings file, the
// generated stand-in image and stand-ins for the drivers and the tool.
class StandInCarriedFiles {
 public:
  StandInCarriedFiles()
      : image_(BuildImage()),
        settings_(ScratchDirectory::ReadFile(std::string(TAMSEL_SOURCE_DIR) + "/resources/584upd.ini")) {}

  EmbeddedTable table() {
    blocks_ = {{{kBlockDriver32, Bytes(kStandInFile)},
                {kBlockDriver64, Bytes(kStandInFile)},
                {kBlockSettings, Bytes(settings_)},
                {kBlockFirmwareName, Bytes(kImageName)},
                {kBlockFirmwareImage, image_},
                {kBlockDeviceConsole, Bytes(kStandInFile)}}};
    return blocks_;
  }

 private:
  static constexpr std::string_view kStandInFile = "stand-in\r\n";
  static constexpr std::string_view kImageName = "1300BC00.ROM\r\n";
  static std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }

  std::vector<uint8_t> image_;
  std::string settings_;
  std::array<EmbeddedBlock, 6> blocks_{};
};

}  // namespace tamsel
