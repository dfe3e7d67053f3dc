// End-to-end: a start directory whose name is not ASCII, as on a line PC
// whose folders have Chinese names. Every record is written there, both
// chips are flashed and no carried file is left, anywhere. On Linux the
// name is its UTF-8 bytes; on Windows the program names it in the ANSI code
// page: 產線一號 under code page 950 (the Windows tests run this once more in
// a Traditional Chinese prefix), else a Latin name that is not ASCII either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>

#include "app/end_to_end_fixture.h"
#include "platform/path_style.h"

namespace tamsel {
namespace {

std::string ReadNamed(const std::string& path) {
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(EndToEnd, AStartDirectoryWithANonAsciiNameKeepsEveryRecordThere) {
  std::string encoding;
  std::optional<std::string> name = NarrowName("\xE7\x94\xA2\xE7\xB7\x9A\xE4\xB8\x80\xE8\x99\x9F", encoding);
  if (!name) name = NarrowName("L\xC3\xADnea \xC3\x91", encoding);  // "Línea Ñ"
  ASSERT_TRUE(name) << "no non-ASCII name in " << encoding;
  std::cout << "start directory named in " << encoding << "\n";
  const std::string folder = JoinPath(work.dir(), *name);
  ASSERT_TRUE(std::filesystem::create_directory(FileSystemPath(folder)));
  UseDefaultMachine();
  const std::vector<uint8_t> before0 = Flash(0);
  const std::vector<uint8_t> before1 = Flash(1);

  const TamselwinResult result = RunTamselwin({folder, machine.dir(), {"/CMD"}});

  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ExpectUpdatedKeepingTables(before0, Flash(0));
  ExpectUpdatedKeepingTables(before1, Flash(1));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FileSystemPath(folder))) {
    files.push_back(NarrowPath(entry.path().filename()));
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 4u) << "the daily log, SampleLog.csv, history.log and result.log";
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{8}\.log)"))) << files[0];
  EXPECT_EQ(files[1], "SampleLog.csv");
  EXPECT_EQ(files[2], "history.log");
  EXPECT_EQ(files[3], "result.log");
  EXPECT_EQ(ReadNamed(JoinPath(folder, "result.log")), "Pass\r\n");
  const std::string log = ReadNamed(JoinPath(folder, files[0]));
  EXPECT_EQ(ReadNamed(JoinPath(folder, "SampleLog.csv")), log);
  const std::string column = "\t" + JoinPath(folder, "1300BC00.ROM") + "\tNone\tPass\tPass\t";
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  for (std::size_t at = log.find('\n') + 1; at < log.size(); at = log.find('\n', at) + 1) {
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(column), std::string::npos) << log;
  }
  EXPECT_NE(ReadNamed(JoinPath(folder, "history.log")).find("QOR584xFWUpgrade Success !"), std::string::npos);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{*name}) << "nothing beside it";
}

}  // namespace
}  // namespace tamsel
