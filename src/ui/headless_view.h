#pragma once
// The view used without a display and in silent mode: nothing touches a
// display, message boxes are written to standard error and return at once.
// Where nothing reads standard error (a Windows program without a console,
// started with /S), each message box is also a history entry of its own, so
// an unattended line script can see why a run failed.

#include <cstdio>

#include "ui/widget_state_view.h"

namespace tamsel {

enum class MessageRecord {
  kStandardError,            // read there
  kStandardErrorAndHistory,  // nobody reads standard error: history.log keeps them too
};

class HeadlessView final : public WidgetStateView {
 public:
  explicit HeadlessView(std::FILE* messages = stderr, MessageRecord record = MessageRecord::kStandardError)
      : messages_(messages), record_(record) {}

  // "caption: text" with the text's CR LF line ends written as line feeds.
  void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;

 private:
  std::FILE* messages_;
  MessageRecord record_;
};

}  // namespace tamsel
