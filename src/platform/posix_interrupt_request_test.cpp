#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/interrupt_request.h"

namespace tamsel {
namespace {

// Standard error, as a pipe, while it lives.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : saved_(dup(STDERR_FILENO)) {
    EXPECT_EQ(pipe(pipe_), 0);
    dup2(pipe_[1], STDERR_FILENO);
    close(pipe_[1]);
  }
  ~StandardErrorCapture() {
    Restore();
    close(pipe_[0]);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  // Everything written so far (standard error is restored first).
  std::string Text() {
    Restore();
    std::string text;
    char piece[256];
    for (ssize_t got = 0; (got = read(pipe_[0], piece, sizeof piece)) > 0;) text.append(piece, got);
    return text;
  }

 private:
  void Restore() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }

  int saved_;
  int pipe_[2] = {-1, -1};
};

// Either signal is noted, not obeyed (a test that fails here ends the test
// program): the first says that no further board is started and the boards
// in flight are finished first, a later one that they are still being
// finished.
TEST(InterruptSignals, AreNotedAndAnsweredOnStandardError) {
  CatchInterrupts();
  for (const int signal : {SIGINT, SIGTERM}) {
    ForgetInterrupts();
    StandardErrorCapture error;
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_TRUE(InterruptRequested()) << signal;
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(
        error.Text(),
        "Interrupted: no further board is started; the boards in flight are finished first, then the run "
        "ends with its records.\n"
        "Interrupted again: the boards in flight are still being finished; this interrupt is ignored.\n")
        << signal;
  }
  ForgetInterrupts();
}

}  // namespace
}  // namespace tamsel
