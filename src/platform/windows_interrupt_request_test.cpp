#include <gtest/gtest.h>
#include <windows.h>

#include "platform/interrupt_request.h"
#include "platform/windows_console_control.h"

namespace tamsel {
namespace {

// Every event is noted as an interrupt, none ends the process; the events
// after which the system ends it anyway also run the closing action first.
TEST(ConsoleControl, NotesEveryEventAndRunsTheClosingActionWhenTheSystemEndsTheProcess) {
  const struct {
    DWORD event;
    bool closing;
  } cases[] = {{CTRL_C_EVENT, false},
               {CTRL_BREAK_EVENT, false},
               {CTRL_CLOSE_EVENT, true},
               {CTRL_LOGOFF_EVENT, true},
               {CTRL_SHUTDOWN_EVENT, true}};
  bool closed = false;
  SetClosingAction([&closed] { closed = true; });
  for (const auto& c : cases) {
    ForgetInterrupts();
    closed = false;
    EXPECT_EQ(OnConsoleControl(c.event), TRUE) << c.event;
    EXPECT_TRUE(InterruptRequested()) << c.event;
    EXPECT_EQ(closed, c.closing) << c.event;
  }
  SetClosingAction({});
  ForgetInterrupts();
}

}  // namespace
}  // namespace tamsel
