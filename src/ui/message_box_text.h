#pragma once
// The text a message box shows, whatever draws it.

#include <cstdio>
#include <string>

namespace tamsel {

// Line ends as the dialog logic writes them ("\r\n") become plain line feeds,
// and trailing line ends are dropped.
std::string WithoutCarriageReturns(const std::string& text);

// A message box where nobody can see one: "caption: text" as one entry on
// the stream (standard error), its line ends as above.
void WriteMessageBoxLine(std::FILE* stream, const std::string& text, const std::string& caption);

// The text on one line: each line end becomes one blank.
std::string OnOneLine(const std::string& text);

}  // namespace tamsel
