/*
 * Picks the view from the display and the command line: the windowed view when one is wanted and
 * opens, else a headless view writing messages to standard error, and also to the history when
 * standard error is not connected.
 */
#include "ui/view_factory.h"

#include "app/command_line.h"
#include "platform/standard_error.h"
#include "ui/headless_view.h"

#if defined(_WIN32)
#include "ui/windows_view.h"
#elif defined(TAMSEL_HAVE_FLTK)
#include "ui/fltk_view.h"
#endif

namespace tamsel {

std::unique_ptr<View> MakeWindowedView() {
#if defined(_WIN32)
  return MakeWin32View();
#elif defined(TAMSEL_HAVE_FLTK)
  return MakeFltkView();
#else
  return nullptr;
#endif
}

bool WantsWindowedView(bool displayAvailable, const std::vector<std::string>& arguments) {
  std::string text = BuildInitCmd(arguments);
  // Uppercasing makes options match in any case: "/s /?" becomes "/S /?", which still wants a
  // window because /? is present.
  ToUpperAscii(text);
  return displayAvailable && (!HasOption(text, "/S") || HasOption(text, "/?"));
}

std::unique_ptr<View> MakeView(const std::vector<std::string>& arguments) {
  if (WantsWindowedView(DisplayAvailable(), arguments)) {
    // A nullptr, meaning no windowed view is built in or it could not open, falls through to the
    // headless view.
    if (std::unique_ptr<View> windowed = MakeWindowedView()) {
      return windowed;
    }
  }
  return std::make_unique<HeadlessView>(stderr, StandardErrorConnected()
                                                    ? MessageRecord::kStandardError
                                                    : MessageRecord::kStandardErrorAndHistory);
}

}  // namespace tamsel
