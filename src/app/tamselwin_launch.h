#pragma once
// Test support: starts the built tamselwin (TamselWin.exe on Windows) in a
// working directory, on a simulated machine directory (or on the real bus),
// and collects its exit code, standard output and standard error. A run that
// does not end within the time limit is killed and reported as hung. The
// program is the one built beside the test program that starts it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel {

struct TamselwinResult {
  int exitCode = -1;
  bool hung = false;
  std::string out;
  std::string err;
};

// Watches standard output while the program runs: called once with nothing
// before the program writes, then with all output read so far whenever more
// has come. Returning false closes the reading end, so the program's later
// writes to standard output fail (as with `| head -c N`).
using OutputWatcher = std::function<bool(const std::string& outputSoFar)>;

// How long a run may take before it counts as hung. The sanitizer builds
// run the program some fifty times slower (a two-board update takes over a
// minute there), so they wait longer before calling a run hung.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kDefaultTimeLimitSeconds = 480;
#else
inline constexpr int kDefaultTimeLimitSeconds = 120;
#endif

struct TamselwinLaunch {
  std::string workDirectory;
  std::string machineDirectory;  // empty: TAMSEL_SIM unset, the real bus
  std::vector<std::string> arguments;
  int timeLimitSeconds = kDefaultTimeLimitSeconds;
  // Unset: standard output goes to a file. Set: standard output is a small
  // pipe (one page) that the launcher reads in small pieces, so the program
  // can run ahead of what the watcher has seen by little more than a page.
  OutputWatcher watchOutput = nullptr;
  // With a watcher: when it returns false the program is killed at once (as
  // a crash or the task manager ends it) instead of losing its output.
  bool killWhenWatcherDeclines = false;
  // Further environment variables of the run (name, value).
  std::vector<std::pair<std::string, std::string>> environment = {};
};

// The size of the watched output's pipe and of the pieces read from it.
inline constexpr int kPipePageBytes = 4096;
inline constexpr std::size_t kReadPieceBytes = 256;

// The output read so far from a watched pipe, offered to the watcher until
// it declines once.
class WatchedText {
 public:
  explicit WatchedText(OutputWatcher watcher) : watcher_(std::move(watcher)) {}

  const std::string& text() const { return text_; }
  bool declined() const { return declined_; }

  // Adds a piece read and offers the whole text; false once declined.
  bool Offer(std::string_view piece = {}) {
    text_.append(piece);
    declined_ = declined_ || !watcher_(text_);
    return !declined_;
  }

 private:
  OutputWatcher watcher_;
  std::string text_;
  bool declined_ = false;
};

// Starts `program` as the launch says and waits for it.
TamselwinResult LaunchProgram(const std::string& program, const TamselwinLaunch& launch);

// A name given in UTF-8 as the program's narrow calls spell it (Linux: its
// bytes; Windows: the ANSI code page), with the name of that encoding ("UTF-8",
// "code page 950"); nothing when they cannot spell it.
std::optional<std::string> NarrowName(std::string_view utf8, std::string& encoding);

// The path of the tamselwin program in the test program's own directory.
std::string TamselwinBesideThisProgram();

inline TamselwinResult RunTamselwin(const TamselwinLaunch& launch) {
  return LaunchProgram(TamselwinBesideThisProgram(), launch);
}

}  // namespace tamsel
