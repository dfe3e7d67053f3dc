#include <windows.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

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

std::string TamselwinBesideThisProgram() {
  std::array<char, MAX_PATH> self{};
  const DWORD length = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::string path(self.data(), length);
  return path.substr(0, path.find_last_of("\\/") + 1) + "TamselWin.exe";
}

TamselwinResult LaunchProgram(const std::string& program, const TamselwinLaunch& launch) {
  TamselwinResult result;
  const std::string outPath = TemporaryFile("tamselwin-out-");
  const std::string errPath = TemporaryFile("tamselwin-err-");
  {
    const InheritedHandle out(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const InheritedHandle err(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    const InheritedHandle in("NUL", GENERIC_READ, OPEN_EXISTING);
    if (!out.valid() || !err.valid() || !in.valid()) return result;

    std::string commandLine = QuoteArgument(program);
    for (const std::string& argument : launch.arguments) commandLine += " " + QuoteArgument(argument);
    std::string environment = EnvironmentBlock(launch);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                       launch.workDirectory.c_str(), &startup, &process) == 0) {
      result.err = "CreateProcessA failed, error " + std::to_string(GetLastError());
      return result;
    }
    const DWORD limit = static_cast<DWORD>(launch.timeLimitSeconds) * 1000;
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
      result.hung = true;
    }
    DWORD exitCode = 0;
    if (!result.hung && GetExitCodeProcess(process.hProcess, &exitCode) != 0) {
      result.exitCode = static_cast<int>(exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  DeleteFileA(outPath.c_str());
  DeleteFileA(errPath.c_str());
  return result;
}

}  // namespace tamsel
