// End-to-end on Windows (under wine in the tests): TamselWin.exe started by
// CreateProcess. Its trace stays off the standard streams, its file column
// uses backslash paths, /CMD keeps a redirected output, and the files it
// carries are marked hidden.
#include <windows.h>

#include <filesystem>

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

// TamselWin.exe /S started in a folder given by its wide name, with standard
// error to a file; returns the exit code (-1 when it did not end in time,
// and it is ended).
int RunInWideFolder(const std::wstring& folder, const std::string& machine, std::string& err) {
  const ScratchDirectory streams;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE errorFile = CreateFileA(streams.Path("err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetEnvironmentVariableA("TAMSEL_SIM", machine.c_str());
  const std::string program = TamselwinBesideThisProgram();
  std::wstring commandLine = L"TamselWin.exe /S";
  const std::wstring programWide(program.begin(), program.end());  // the build tree's path is ASCII
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = errorFile;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(programWide.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, folder.c_str(), &startup, &process);
  SetEnvironmentVariableA("TAMSEL_SIM", nullptr);
  CloseHandle(errorFile);
  if (started == FALSE) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 255);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  err = ScratchDirectory::ReadFile(streams.Path("err"));
  return static_cast<int>(code);
}

// A folder whose name no single code page writes (Chinese and Thai): the
// program's narrow calls cannot name it, so the start is refused before any
// file is written there, with the reason on standard error.
TEST_F(EndToEnd, AStartDirectoryTheCodePageCannotNameIsRefusedWritingNothing) {
  UseDefaultMachine();
  const std::wstring folder =
      std::filesystem::path(work.dir()).wstring() + L"\\\u7522\u7dda\u0e44\u0e17\u0e22";
  ASSERT_NE(CreateDirectoryW(folder.c_str(), nullptr), FALSE);
  std::string err;
  EXPECT_EQ(RunInWideFolder(folder, machine.dir(), err), 2) << err;
  EXPECT_NE(err.find("has characters the system's code page for programs cannot write"), std::string::npos)
      << err;
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(folder)));
}

}  // namespace
}  // namespace tamsel
