// Every machine.json example of docs/machine.md loads, or is refused with the
// message the page shows, so the reference cannot drift from the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scratch_directory.h"
#include "sim/machine_description.h"
#include "sim/machine_loader.h"

namespace tamsel::sim {
namespace {

constexpr const char* kPage = TAMSEL_SOURCE_DIR "/docs/machine.md";
constexpr std::string_view kMarkerStart = "<!-- example: ";
constexpr std::string_view kMarkerEnd = " -->";
constexpr std::string_view kRefused = "refused: ";

struct PageExample {
  int line = 0;        // of the opening fence
  std::string marker;  // the text of an "<!-- example: ... -->" line right before it
  std::string json;
};

// The page's ```json blocks, each with the marker on the last non-blank line
// before its fence ("" when there is none).
std::vector<PageExample> JsonExamples(const std::string& page) {
  std::vector<PageExample> examples;
  std::istringstream in(page);
  std::string line;
  std::string lastText;
  PageExample* open = nullptr;
  for (int number = 1; std::getline(in, line); ++number) {
    if (open != nullptr) {
      if (line == "```") {
        open = nullptr;
      } else {
        open->json += line + "\n";
      }
      continue;
    }
    if (line == "```json") {
      PageExample example;
      example.line = number;
      if (lastText.starts_with(kMarkerStart) && lastText.ends_with(kMarkerEnd)) {
        example.marker =
            lastText.substr(kMarkerStart.size(), lastText.size() - kMarkerStart.size() - kMarkerEnd.size());
      }
      examples.push_back(example);
      open = &examples.back();
    }
    if (!line.empty()) {
      lastText = line;
    }
  }
  return examples;
}

std::vector<PageExample> PageExamples() {
  const std::string page = ScratchDirectory::ReadFile(kPage);
  EXPECT_FALSE(page.empty()) << kPage << " cannot be read";
  return JsonExamples(page);
}

TEST(MachineFileExamples, EachLoadsOrIsRefusedWithTheMessageShown) {
  const std::vector<PageExample> examples = PageExamples();
  ASSERT_FALSE(examples.empty()) << kPage << " shows no ```json example";
  for (const PageExample& example : examples) {
    SCOPED_TRACE("docs/machine.md line " + std::to_string(example.line));
    const ScratchDirectory dir;
    dir.Write(kMachineFileName, example.json);
    std::string error;
    const std::unique_ptr<Machine> machine = LoadMachine(dir.dir(), error);
    if (example.marker.starts_with(kRefused)) {
      EXPECT_EQ(machine, nullptr) << "the example should be refused";
      EXPECT_EQ(error, dir.Path(kMachineFileName) + ": " + example.marker.substr(kRefused.size()));
    } else {
      EXPECT_TRUE(example.marker.empty() || example.marker == "default")
          << "unknown marker " << example.marker;
      EXPECT_NE(machine, nullptr) << error;
      // Loading never rewrites a machine file that is there.
      EXPECT_EQ(dir.Read(kMachineFileName), example.json);
    }
  }
}

TEST(MachineFileExamples, TheDefaultMachineIsShownExactlyAsTheProgramWritesIt) {
  const std::vector<PageExample> examples = PageExamples();
  const auto shown = std::find_if(examples.begin(), examples.end(),
                                  [](const PageExample& example) { return example.marker == "default"; });
  ASSERT_NE(shown, examples.end()) << kPage << " marks no example as the default machine";
  EXPECT_EQ(shown->json, DefaultMachineJson());
}

// The reader of the page itself: markers bind only to the block right after
// them, and a block's text is kept line for line.
TEST(MachineFileExamples, ThePageReaderTakesEachBlockWithItsOwnMarker) {
  const std::vector<PageExample> examples = JsonExamples(
      "intro\n"
      "<!-- example: refused: line 1: bad -->\n"
      "\n"
      "```json\n"
      "{ }\n"
      "```\n"
      "text between\n"
      "```json\n"
      "{\n"
      "  \"devices\": []\n"
      "}\n"
      "```\n"
      "```sh\n"
      "not json\n"
      "```\n");
  ASSERT_EQ(examples.size(), 2u);
  EXPECT_EQ(examples[0].line, 4);
  EXPECT_EQ(examples[0].marker, "refused: line 1: bad");
  EXPECT_EQ(examples[0].json, "{ }\n");
  EXPECT_EQ(examples[1].marker, "");
  EXPECT_EQ(examples[1].json, "{\n  \"devices\": []\n}\n");
}

}  // namespace
}  // namespace tamsel::sim
