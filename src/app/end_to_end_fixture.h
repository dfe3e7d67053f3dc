#pragma once
// Test support for the end-to-end tests: a working directory and a machine
// directory, the built tamselwin started on them, and readers of the records
// it leaves. Every run's records file is checked against the records' schema.
// The expectations built here are the same on Linux and Windows; only the
// path separator of the file column differs, and it comes from the working
// directory's own path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/tamselwin_launch.h"
#include "files/records_file.h"
#include "files/records_in_file.h"
#include "image/crc32.h"
#include "image/image_layout.h"
#include "imagegen/image_builder.h"
#include "platform/native_path.h"
#include "platform/scratch_directory.h"
#include "records_support/record_schema_check.h"
#include "run/test_machine_json.h"
#include "sim/machine_loader.h"

namespace tamsel {

// Starts the built tamselwin as the launch says. The records file it leaves
// in the working directory is then checked against the records' schema, so
// no end-to-end run can write a record docs/records.md does not promise.
inline TamselwinResult RunTamselwin(const TamselwinLaunch& launch) {
  TamselwinResult result = LaunchTamselwin(launch);
  const std::string records = RecordsFilePath(launch.workDirectory);
  if (std::filesystem::is_regular_file(FileSystemPath(records))) {
    EXPECT_TRUE(RecordsFileConformsToSchema(records));
  }
  return result;
}

inline const std::vector<std::string> kCarriedFiles = {"QorIo.sys", "QorIo64.sys", "584upd.ini",
                                                       "1300BC00.ROM", "devconAMD64.exe"};

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The lines of a standard stream, without their line ends (CR LF on
// Windows, where the streams are text streams).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The carried image as the history and the run's summary name it once it
// is written out in the working directory: its path, version and CRC-32.
inline std::string CarriedImageIdentityIn(const ScratchDirectory& work) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(Crc32(BuildImage())));
  return work.Path("1300BC00.ROM") + ", version 25061300BC00, CRC-32 " + crc;
}

// The day's production log in the directory ("" when there is none).
inline std::string DailyLogIn(const ScratchDirectory& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory.dir())) {
    const std::string name = NarrowPath(entry.path().filename());
    if (std::regex_match(name, std::regex(R"(\d{8}\.log)"))) {
      return directory.Read(name);
    }
  }
  return {};
}

// The production log's record lines without their date and time fields,
// which are checked for their form.
inline std::vector<std::string> LogRecordsIn(const ScratchDirectory& directory) {
  std::vector<std::string> records;
  std::istringstream lines(DailyLogIn(directory));
  std::string line;
  std::getline(lines, line);  // header
  const std::regex stamp(R"(\d{8}\t\d\d:\d\d:\d\d\t)");
  while (std::getline(lines, line)) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(line, match, stamp) && match.position(0) == 0) << line;
    records.push_back(line.substr(static_cast<std::size_t>(match.length(0))));
  }
  return records;
}

// history.log's messages without their stamps, one list per run (from its
// "OnBnClickedButtonStart() start" line on).
inline std::vector<std::vector<std::string>> HistoryOfRunsIn(const ScratchDirectory& directory) {
  std::vector<std::vector<std::string>> runs;
  std::istringstream lines(directory.Read("history.log"));
  for (std::string line; std::getline(lines, line);) {
    const std::string message = line.substr(std::min<std::size_t>(20, line.size()));
    if (message.starts_with("OnBnClickedButtonStart() start")) runs.emplace_back();
    if (!runs.empty())
      runs.back().push_back(message.ends_with("\r") ? message.substr(0, message.size() - 1) : message);
  }
  return runs;
}

inline std::string HexText(const FirmwareVersion& version, bool upper) {
  std::string text;
  for (const uint8_t byte : version) {
    char digits[3];
    std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", byte);
    text += digits;
  }
  return text;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One board's record agrees with its line of the production log and with
// its run's history: slot, running firmware, location, IDs, the image file,
// the outcome in the update columns, the outcome lines and the update's
// modeled time.
inline void ExpectBoardAgrees(const BoardRecord& board, const std::string& logRecord,
                              const std::vector<std::string>& history) {
  SCOPED_TRACE("slot " + std::to_string(board.slot));
  std::vector<std::string> fields;
  std::istringstream columns(logRecord);
  for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
  ASSERT_EQ(fields.size(), 12u) << logRecord;
  EXPECT_EQ(fields[0], std::to_string(board.slot));
  EXPECT_EQ(fields[1], HexText(board.runningBefore, false));
  EXPECT_EQ(fields[2], std::to_string(board.bus));
  EXPECT_EQ(fields[3], std::to_string(board.device));
  EXPECT_EQ(fields[4], std::to_string(board.function));
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x\t%04x", board.vendorId, board.deviceId);
  EXPECT_EQ(fields[5] + "\t" + fields[6], ids);
  if (board.image) {
    EXPECT_EQ(fields[7], board.image->file);
  }
  const char* word = board.outcome == BoardOutcome::kPass   ? "Pass"
                     : board.outcome == BoardOutcome::kFail ? "Fail"
                                                            : "None";
  EXPECT_EQ(fields[9], word);
  EXPECT_EQ(fields[10], word);
  const std::string dev = "Dev[" + std::to_string(board.slot) + "]";
  EXPECT_EQ(Has(history, dev + "::Update SPI Flash Pass!"), board.outcome == BoardOutcome::kPass);
  EXPECT_EQ(Has(history, "Error => " + dev + "::failed, " + std::to_string(board.statusCode)),
            board.outcome == BoardOutcome::kFail);
  const std::string updateTime =
      dev + " iUpdate: " + std::to_string(board.times.board.modeledMs.value_or(0)) + " ms";
  EXPECT_EQ(Has(history, updateTime), board.outcome != BoardOutcome::kNone) << updateTime;
}

// The records of every run made in `work` agree with what the same runs left
// in the production log, history.log and result.log (the last run's
// verdict), and carry their exit codes, one per run in order. Every
// controller a run found is selected, so each has its board record.
inline void ExpectRecordsAgreeWithTheLogs(const ScratchDirectory& work, const std::vector<int>& exitCodes) {
  const RecordsInFile records = ReadRecordsFile(RecordsFilePath(work.dir()));
  ASSERT_EQ(records.runs.size(), exitCodes.size());
  const std::vector<std::string> log = LogRecordsIn(work);
  const std::vector<std::vector<std::string>> history = HistoryOfRunsIn(work);
  ASSERT_EQ(history.size(), records.runs.size());
  std::size_t first = 0;  // the run's first line in the production log
  for (std::size_t k = 0; k < records.runs.size(); ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    const RunRecord& run = records.runs[k];
    std::vector<BoardRecord> boards = records.BoardsOf(run.run.runId);
    std::sort(boards.begin(), boards.end(),
              [](const BoardRecord& a, const BoardRecord& b) { return a.slot < b.slot; });
    RunTally tally;
    for (std::size_t i = 0; i < boards.size(); ++i) {
      ASSERT_EQ(boards[i].slot, i);
      ASSERT_LT(first + i, log.size());
      ExpectBoardAgrees(boards[i], log[first + i], history[k]);
      ++tally.boards;
      ++(boards[i].outcome == BoardOutcome::kPass   ? tally.passed
         : boards[i].outcome == BoardOutcome::kFail ? tally.failed
                                                    : tally.none);
    }
    first += boards.size();
    EXPECT_EQ(run.tally, tally);
    EXPECT_EQ(run.exitCode, exitCodes[k]);
    if (run.image) {
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(run.image->crc32));
      EXPECT_TRUE(std::any_of(history[k].begin(), history[k].end(), [&](const std::string& line) {
        return line.starts_with("Firmware file: " + run.image->file + ", version ") &&
               line.ends_with(", CRC-32 " + std::string(crc));
      }));
    }
  }
  EXPECT_EQ(first, log.size()) << "a board record for every line of the production log";
  EXPECT_EQ(work.Read("result.log"), records.runs.back().passed ? "Pass\r\n" : "Fail\r\n");
}

class EndToEnd : public ::testing::Test {
 protected:
  std::string CarriedImageIdentity() const { return CarriedImageIdentityIn(work); }
  void UseDefaultMachine() {
    std::string error;
    ASSERT_TRUE(sim::WriteDefaultMachine(machine.dir(), error)) << error;
  }
  void UseMachine(const std::vector<ControllerJson>& controllers) {
    machine.Write("machine.json", MachineJson(controllers));
  }
  TamselwinResult Run(std::vector<std::string> arguments = {}) {
    return RunTamselwin({work.dir(), machine.dir(), std::move(arguments)});
  }
  std::vector<uint8_t> Flash(std::size_t controller) {
    return Bytes(machine.Read("dev" + std::to_string(controller) + ".bin"));
  }
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work.dir())) {
      names.push_back(NarrowPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string DailyLog() { return DailyLogIn(work); }
  // The daily log's record lines without their date and time fields.
  std::vector<std::string> LogRecords() { return LogRecordsIn(work); }
  // The board and run records of the working directory, in the order written.
  RecordsInFile Records() { return ReadRecordsFile(RecordsFilePath(work.dir())); }
  // history.log's messages without their stamps, elapsed times written as N.
  std::vector<std::string> HistoryMessages() {
    std::vector<std::string> messages;
    std::istringstream lines(work.Read("history.log"));
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"))) << line;
      messages.push_back(std::regex_replace(line.substr(20), std::regex(R"(\d+ ms)"), "N ms"));
    }
    return messages;
  }
  std::string Record(int index, const std::string& version, int bus, const std::string& outcome) {
    return std::to_string(index) + "\t" + version + "\t" + std::to_string(bus) + "\t0\t0\t1e9c\t5844\t" +
           work.Path("1300BC00.ROM") + "\tNone\t" + outcome + "\t" + outcome + "\tNone\r";
  }
  void ExpectNoCarriedFileLeft() {
    for (const std::string& name : kCarriedFiles) {
      EXPECT_FALSE(std::filesystem::exists(work.Path(name))) << name;
    }
  }

  ScratchDirectory work;
  ScratchDirectory machine;
};

// The default image with the chip's own CCT and FRT.
inline void ExpectUpdatedKeepingTables(const std::vector<uint8_t>& before,
                                       const std::vector<uint8_t>& after) {
  std::vector<uint8_t> expected = BuildImage();
  std::copy_n(before.begin() + kCustomerConfigTableOffset, kCustomerConfigTableSize,
              expected.begin() + kCustomerConfigTableOffset);
  std::copy_n(before.begin() + kFirmwareRecordTableOffset, kFirmwareRecordTableSize,
              expected.begin() + kFirmwareRecordTableOffset);
  ASSERT_GE(after.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin()));
}

}  // namespace tamsel
