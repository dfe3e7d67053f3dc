#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "app/tamselwin_launch.h"

namespace tamsel {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child: working directory, environment, redirected streams, exec.
// `out` is the descriptor standard output goes to; `closeInChild` is the
// pipe's reading end, which the program must not hold.
[[noreturn]] void StartChild(const TamselwinLaunch& launch, int out, int closeInChild,
                             const std::string& errPath, const std::string& binary) {
  if (chdir(launch.workDirectory.c_str()) != 0) {
    _exit(127);
  }
  // No display: the headless view, whatever the test environment offers.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  if (launch.machineDirectory.empty()) {
    unsetenv("TAMSEL_SIM");
  } else {
    setenv("TAMSEL_SIM", launch.machineDirectory.c_str(), 1);
  }
  for (const auto& [name, value] : launch.environment) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The program must meet the signals as a shell would hand them over.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) {
    _exit(127);
  }
  if (closeInChild >= 0) {
    close(closeInChild);
  }
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : launch.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

// Standard output as a pipe the launcher watches.
class WatchedOutput {
 public:
  explicit WatchedOutput(OutputWatcher watcher) : watched_(std::move(watcher)) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) == 0) {
      readEnd_ = ends[0];
      writeEnd_ = ends[1];
      fcntl(writeEnd_, F_SETPIPE_SZ, kPipePageBytes);
      fcntl(readEnd_, F_SETFL, O_NONBLOCK);
    }
  }
  ~WatchedOutput() {
    CloseReadEnd();
    CloseWriteEnd();
  }
  WatchedOutput(const WatchedOutput&) = delete;
  WatchedOutput& operator=(const WatchedOutput&) = delete;

  int writeEnd() const { return writeEnd_; }
  int readEnd() const { return readEnd_; }
  const WatchedText& watched() const { return watched_; }

  // In the parent once the child runs: only the child may write.
  void Started() {
    CloseWriteEnd();
    Offer({});
  }

  // Reads what has come within the wait and offers it to the watcher.
  // False when nothing came (or the reading end is closed).
  bool Pump(int waitMs) {
    if (readEnd_ < 0) {
      poll(nullptr, 0, waitMs);
      return false;
    }
    pollfd ready{readEnd_, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0) {
      return false;
    }
    char piece[kReadPieceBytes];
    const ssize_t got = read(readEnd_, piece, sizeof piece);
    if (got > 0) {
      Offer(std::string_view(piece, static_cast<std::size_t>(got)));
      return true;
    }
    if (got == 0) {
      CloseReadEnd();
    }
    return got == 0;
  }

 private:
  void Offer(std::string_view piece) {
    if (readEnd_ >= 0 && !watched_.Offer(piece)) {
      CloseReadEnd();
    }
  }
  void CloseReadEnd() {
    if (readEnd_ >= 0) {
      close(readEnd_);
      readEnd_ = -1;
    }
  }
  void CloseWriteEnd() {
    if (writeEnd_ >= 0) {
      close(writeEnd_);
      writeEnd_ = -1;
    }
  }

  WatchedText watched_;
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

}  // namespace

std::optional<std::string> NarrowName(std::string_view utf8, std::string& encoding) {
  encoding = "UTF-8";
  return std::string(utf8);
}

std::string TamselwinBesideThisProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "tamselwin").string();
}

TamselwinResult LaunchProgram(const std::string& program, const TamselwinLaunch& launch) {
  char outTemplate[] = "/tmp/tamselwin-out-XXXXXX";
  char errTemplate[] = "/tmp/tamselwin-err-XXXXXX";
  const int outFile = mkostemp(outTemplate, O_CLOEXEC);
  const int errFile = mkstemp(errTemplate);
  close(errFile);
  std::optional<WatchedOutput> watched;
  if (launch.watchOutput) {
    watched.emplace(launch.watchOutput);
  }

  TamselwinResult result;
  const pid_t child = fork();
  if (child == 0) {
    StartChild(launch, watched ? watched->writeEnd() : outFile, watched ? watched->readEnd() : -1,
               errTemplate, program);
  }
  close(outFile);
  if (watched) {
    watched->Started();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeLimitSeconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (watched && launch.killWhenWatcherDeclines && watched->watched().declined()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.hung = true;
      break;
    }
    if (watched) {
      watched->Pump(5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (!result.hung && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  if (watched) {
    // The program has ended: read to the end of what it wrote.
    while (watched->Pump(100)) {
    }
    result.out = watched->watched().text();
  } else {
    result.out = ReadAll(outTemplate);
  }
  result.err = ReadAll(errTemplate);
  unlink(outTemplate);
  unlink(errTemplate);
  return result;
}

}  // namespace tamsel
