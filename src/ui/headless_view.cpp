#include "ui/headless_view.h"

#include "ui/message_box_text.h"

namespace tamsel {

void HeadlessView::ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon) {
  WriteMessageBoxLine(messages_, text, caption);
}

}  // namespace tamsel
