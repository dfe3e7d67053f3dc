/*
 * Writes a message box as one "caption: text" line on the chosen stream and, when so configured,
 * also as a single-line history entry.
 */
#include "ui/headless_view.h"

#include "files/history_log.h"
#include "ui/message_box_text.h"

namespace tamsel {

void HeadlessView::ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon) {
  WriteMessageBoxLine(messages_, text, caption);
  // History entries are single lines, so the text is flattened with OnOneLine, while the stream
  // keeps its line breaks.
  if (record_ == MessageRecord::kStandardErrorAndHistory) {
    vWriteHistory("%s", OnOneLine(text).c_str());
  }
}

}  // namespace tamsel
