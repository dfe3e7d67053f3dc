#include "ui/view_factory.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "files/history_log.h"
#include "platform/scratch_directory.h"
#include "ui/headless_view.h"

namespace tamsel {
namespace {

// A window wherever an operator can see one, unless the run is silent; the
// usage box shows even then, as it is acted on before /S is read.
TEST(ViewChoice, AWindowWhereADesktopIsUnlessSilentButAlwaysForTheUsage) {
  const struct {
    bool display;
    std::vector<std::string> arguments;
    bool windowed;
  } cases[] = {
      {true, {}, true},     {true, {"/s"}, false},          {true, {"/S", "/?"}, true},
      {true, {"/?"}, true}, {true, {"/CMD", "/SX"}, false}, {false, {"/?"}, false},
      {false, {}, false},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const std::string& argument : c.arguments) text += argument + " ";
    EXPECT_EQ(WantsWindowedView(c.display, c.arguments), c.windowed)
        << text << (c.display ? "with" : "without") << " a display";
  }
}

// Where nothing reads standard error, each message box is also a history
// entry of its own: the stamp, a blank and the box's text on one line.
TEST(HeadlessMessages, AreKeptInTheHistoryWhereNothingReadsStandardError) {
  const ScratchDirectory work;
  History().SetDirectory(work.dir());
  History().SetEcho(nullptr);
  FixedLocalClock clock(LocalDateTime{2026, 12, 10, 9, 5, 7, 0});
  History().SetClock(&clock);
  for (const MessageRecord record :
       {MessageRecord::kStandardError, MessageRecord::kStandardErrorAndHistory}) {
    std::FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    HeadlessView view(messages, record);
    view.ShowMessageBox("LoadQorIODriver Error !!\r\ncannot start the service QORIO\r\n", "TamselWin",
                        MessageIcon::kExclamation);
    std::fclose(messages);
  }
  EXPECT_EQ(work.Read("history.log"),
            "2026-12-10 09:05:07 LoadQorIODriver Error !! cannot start the service QORIO\r\n");
  History().SetClock(nullptr);
  History().SetEcho(stdout);
  History().SetDirectory("");
}

}  // namespace
}  // namespace tamsel
