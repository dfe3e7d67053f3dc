#pragma once
// The text a message box shows, whatever draws it.

#include <string>

namespace tamsel {

// Line ends as the dialog logic writes them ("\r\n") become plain line feeds,
// and trailing line ends are dropped.
std::string WithoutCarriageReturns(const std::string& text);

// The text on one line: each line end becomes one blank.
std::string OnOneLine(const std::string& text);

}  // namespace tamsel
