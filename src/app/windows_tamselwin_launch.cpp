#include <windows.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "app/tamselwin_launch.h"

namespace tamsel {

namespace {

constexpr const char* kSimulatorVariable = "TAMSEL_SIM";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file name in the temporary directory that no other run uses: process
// IDs repeat under wine, so a random part keeps parallel runs apart.
std::string TemporaryFile(const char* stem) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  return (std::filesystem::temp_directory_path() / (std::string(stem) + std::to_string(random()))).string();
}

class InheritedHandle {
 public:
  InheritedHandle(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~InheritedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  InheritedHandle(const InheritedHandle&) = delete;
  InheritedHandle& operator=(const InheritedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// One argument as the C runtime splits command lines: quoted when it holds
// blanks or quotes, backslashes doubled before a quote.
std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

bool NameIs(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, entry.c_str(), static_cast<int>(name.size()),
                        name.c_str(), static_cast<int>(name.size())) == CSTR_EQUAL;
}

// This process's environment without the variables the launch sets, then those.
std::string EnvironmentBlock(const TamselwinLaunch& launch) {
  std::vector<std::pair<std::string, std::string>> settings = launch.environment;
  if (!launch.machineDirectory.empty()) settings.emplace_back(kSimulatorVariable, launch.machineDirectory);
  std::string block;
  char* inherited = GetEnvironmentStringsA();
  for (const char* entry = inherited; entry != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) {
    const std::string text(entry);
    bool replaced = NameIs(text, kSimulatorVariable);
    for (const auto& setting : settings) replaced = replaced || NameIs(text, setting.first);
    if (!replaced) block.append(text).push_back('\0');
  }
  FreeEnvironmentStringsA(inherited);
  for (const auto& [name, value] : settings) block.append(name).append("=").append(value).push_back('\0');
  block.push_back('\0');
  return block;
}

}  // namespace

std::optional<std::string> NarrowName(std::string_view utf8, std::string& encoding) {
  encoding = "code page " + std::to_string(GetACP());
  const int length = static_cast<int>(utf8.size());
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), static_cast<int>(wide.size()));
  BOOL lossy = FALSE;
  const int wideLength = static_cast<int>(wide.size());
  std::string narrow(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                                  wideLength, nullptr, 0, nullptr, &lossy)),
                     '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, narrow.data(),
                      static_cast<int>(narrow.size()), nullptr, &lossy);
  if (lossy != FALSE || narrow.empty()) return std::nullopt;
  return narrow;
}

std::string TamselwinBesideThisProgram() {
  std::array<char, MAX_PATH> self{};
  const DWORD length = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::string path(self.data(), length);
  return path.substr(0, path.find_last_of("\\/") + 1) + "TamselWin.exe";
}

namespace {

// Standard output as an anonymous pipe of one page that the launcher
// watches. Once the watcher declines, the reading end is closed, and the
// program's later writes fail as on a pipe whose reader went away.
class WatchedPipe {
 public:
  explicit WatchedPipe(OutputWatcher watcher) : watched_(std::move(watcher)) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (CreatePipe(&readEnd_, &writeEnd_, &inherit, kPipePageBytes) == 0) {
      readEnd_ = writeEnd_ = nullptr;
      return;
    }
    SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);  // the program holds only the writing end
  }
  ~WatchedPipe() {
    CloseReadEnd();
    CloseWriteEnd();
  }
  WatchedPipe(const WatchedPipe&) = delete;
  WatchedPipe& operator=(const WatchedPipe&) = delete;

  bool valid() const { return writeEnd_ != nullptr; }
  HANDLE writeEnd() const { return writeEnd_; }
  const WatchedText& watched() const { return watched_; }

  // Once the program runs: only it may write.
  void Started() {
    CloseWriteEnd();
    Offer({});
  }

  // Reads what has come and offers it to the watcher. False when nothing
  // came (or the reading end is closed, or every writer has gone).
  bool Pump() {
    DWORD available = 0;
    if (readEnd_ == nullptr || PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr) == 0 ||
        available == 0) {
      return false;
    }
    std::array<char, kReadPieceBytes> piece{};
    DWORD got = 0;
    if (ReadFile(readEnd_, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) == 0 || got == 0) {
      return false;
    }
    Offer(std::string_view(piece.data(), got));
    return true;
  }

 private:
  void Offer(std::string_view piece) {
    if (readEnd_ != nullptr && !watched_.Offer(piece)) {
      CloseReadEnd();
    }
  }
  void CloseReadEnd() {
    if (readEnd_ != nullptr) CloseHandle(std::exchange(readEnd_, nullptr));
  }
  void CloseWriteEnd() {
    if (writeEnd_ != nullptr) CloseHandle(std::exchange(writeEnd_, nullptr));
  }

  WatchedText watched_;
  HANDLE readEnd_ = nullptr;
  HANDLE writeEnd_ = nullptr;
};

// Waits for the process within the time limit, pumping the watched output.
// True when it ended by itself.
bool AwaitProcess(HANDLE process, const TamselwinLaunch& launch, WatchedPipe* watched) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(launch.timeLimitSeconds) * 1000;
  while (WaitForSingleObject(process, watched != nullptr ? 5 : 50) == WAIT_TIMEOUT) {
    if (watched != nullptr) {
      while (watched->Pump()) {
      }
      if (launch.killWhenWatcherDeclines && watched->watched().declined()) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        return true;
      }
    }
    if (GetTickCount64() > deadline) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      return false;
    }
  }
  return true;
}

// "station\\desktop" of a window station that no operator sees, made once:
// started there, the program takes its headless view, as a Linux run without
// a display does, so no window waits for a click. Empty when none can be made.
const std::string& HiddenDesktop() {
  static const std::string name = [] {
    const std::string station = "tamsel-tests-" + std::to_string(GetCurrentProcessId());
    HWINSTA hidden = CreateWindowStationA(station.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    if (hidden == nullptr) {
      return std::string();
    }
    HWINSTA own = GetProcessWindowStation();
    SetProcessWindowStation(hidden);
    HDESK desktop = CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    return desktop != nullptr ? station + "\\Default" : std::string();
  }();
  return name;
}

}  // namespace

TamselwinResult LaunchProgram(const std::string& program, const TamselwinLaunch& launch) {
  TamselwinResult result;
  const std::string outPath = TemporaryFile("tamselwin-out-");
  const std::string errPath = TemporaryFile("tamselwin-err-");
  std::optional<WatchedPipe> watched;
  if (launch.watchOutput) {
    watched.emplace(launch.watchOutput);
  }
  {
    const InheritedHandle out(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const InheritedHandle err(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    const InheritedHandle in("NUL", GENERIC_READ, OPEN_EXISTING);
    if (!out.valid() || !err.valid() || !in.valid() || (watched && !watched->valid())) return result;

    std::string commandLine = QuoteArgument(program);
    for (const std::string& argument : launch.arguments) commandLine += " " + QuoteArgument(argument);
    std::string environment = EnvironmentBlock(launch);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = watched ? watched->writeEnd() : out.get();
    startup.hStdError = err.get();
    std::string desktop = HiddenDesktop();
    startup.lpDesktop = desktop.empty() ? nullptr : desktop.data();
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                       launch.workDirectory.c_str(), &startup, &process) == 0) {
      result.err = "CreateProcessA failed, error " + std::to_string(GetLastError());
      return result;
    }
    if (watched) watched->Started();
    result.hung = !AwaitProcess(process.hProcess, launch, watched ? &*watched : nullptr);
    DWORD exitCode = 0;
    if (!result.hung && !(watched && watched->watched().declined() && launch.killWhenWatcherDeclines) &&
        GetExitCodeProcess(process.hProcess, &exitCode) != 0) {
      result.exitCode = static_cast<int>(exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (watched) {
    // The program has ended: read to the end of what it wrote.
    while (watched->Pump()) {
    }
    result.out = watched->watched().text();
  } else {
    result.out = ReadAll(outPath);
  }
  result.err = ReadAll(errPath);
  DeleteFileA(outPath.c_str());
  DeleteFileA(errPath.c_str());
  return result;
}

}  // namespace tamsel
