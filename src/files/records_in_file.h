#pragma once
// Test support: the records a records file holds, decoded in the order they
// were written. A line that holds no record fails the calling test.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "files/record_json.h"
#include "platform/native_path.h"

namespace tamsel {

struct RecordsInFile {
  std::vector<BoardRecord> boards;
  std::vector<RunRecord> runs;

  // The board records of one run, in the order written.
  std::vector<BoardRecord> BoardsOf(const std::string& runId) const {
    std::vector<BoardRecord> of;
    for (const BoardRecord& board : boards) {
      if (board.run.runId == runId) of.push_back(board);
    }
    return of;
  }
};

inline RecordsInFile ReadRecordsFile(const std::string& path) {
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  std::istringstream text{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
  RecordsInFile records;
  int number = 0;
  for (std::string line; std::getline(text, line);) {
    ++number;
    const DecodedRecord decoded = DecodeRecord(line);
    if (const auto* board = std::get_if<BoardRecord>(&decoded)) {
      records.boards.push_back(*board);
    } else if (const auto* run = std::get_if<RunRecord>(&decoded)) {
      records.runs.push_back(*run);
    } else {
      ADD_FAILURE() << path << " line " << number << " holds no record: " << line;
    }
  }
  return records;
}

}  // namespace tamsel
