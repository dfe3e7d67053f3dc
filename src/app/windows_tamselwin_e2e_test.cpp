// End-to-end on Windows (under wine in the tests): TamselWin.exe started by
// CreateProcess. Its trace stays off the standard streams, its file column
// uses backslash paths, /CMD keeps a redirected output, and the files it
// carries are marked hidden.
#include <windows.h>

#include "app/end_to_end_fixture.h"

namespace tamsel {
namespace {

// The trace goes to the debug output (OutputDebugStringA), never to the
// standard streams; cmake/check_windows_trace.cmake reads the debug output
// through wine.
TEST_F(EndToEnd, TraceLinesStayOffTheStandardStreams) {
  UseDefaultMachine();
  const TamselwinResult result = Run({"/dbg:3", "/CMD"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find(" QOR584xFWUpgrade Success !"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("MSG::"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("MSG::"), std::string::npos) << result.out;
}

TEST_F(EndToEnd, TheFileColumnNamesTheImageInTheStartDirectoryWithABackslash) {
  UseDefaultMachine();
  const TamselwinResult result = Run();
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string column = "\t" + work.dir() + "\\1300BC00.ROM\t";
  for (const std::string& record : LogRecords()) {
    EXPECT_NE(record.find(column), std::string::npos) << record;
  }
}

TEST_F(EndToEnd, CommandModeKeepsARedirectedOutputForItsHistory) {
  UseDefaultMachine();
  const TamselwinResult result = Run({"/CMD"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find(" g_strInitCmd=[/CMD /A ]"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" QOR584xFWUpgrade Success !"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\r33%..."), std::string::npos) << "the progress reaches the same output";
  // Every history entry was echoed there too (whether a console was made
  // beside the redirected streams depends on how the program was started).
  for (const std::string& message : HistoryMessages()) {
    if (message.find(" ms") == std::string::npos) {
      EXPECT_NE(result.out.find(message.substr(0, message.size() - 1)), std::string::npos) << message;
    }
  }
}

// A start that ends early (/O) leaves the carried files behind, hidden.
// Windows then refuses to replace a hidden file through a plain create (the
// platform's file tests show the program's files refuse it too, under wine
// as well), so the next start runs with what was left.
TEST_F(EndToEnd, FilesLeftByAnEarlyEndCarryTheHiddenMark) {
  UseDefaultMachine();
  const TamselwinResult result = Run({"/O"});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.exitCode, 18) << result.err;
  for (const std::string& name : kCarriedFiles) {
    const DWORD attributes = GetFileAttributesA(work.Path(name).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
  }
}

}  // namespace
}  // namespace tamsel
