#pragma once
// A DialogEvents that only records what a view reports, for the view tests
// whose real handlers would unload the driver and write files.

#include <functional>
#include <string>
#include <vector>

#include "ui/view.h"

namespace tamsel {

class RecordedEvents : public DialogEvents {
 public:
  void OnClicked(ControlId id) override { clicked.push_back(id); }
  void OnEditChanged(const std::string& text) override { edits.push_back(text); }
  void OnAccept() override { ++accepts; }
  void OnCancel() override { ++cancels; }
  void OnAbout() override { ++abouts; }
  void OnIdle() override {
    ++idles;
    if (onIdle) onIdle();
  }

  std::vector<ControlId> clicked;
  std::vector<std::string> edits;
  int accepts = 0;
  int cancels = 0;
  int abouts = 0;
  int idles = 0;
  std::function<void()> onIdle;  // a test's hook into the waiting loop
};

}  // namespace tamsel
