/*
 * Turns message box text into plain text for places without a dialog: carriage returns are
 * dropped, trailing line ends are trimmed, and the text can be flattened onto one line or written
 * to a stream.
 */
#include "ui/message_box_text.h"

#include <algorithm>
#include <iterator>

namespace tamsel {

std::string WithoutCarriageReturns(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char c) { return c != '\r'; });
  // Only trailing line feeds go, so "a\r\nb\r\n" becomes "a\nb".
  while (!result.empty() && result.back() == '\n') {
    result.pop_back();
  }
  return result;
}

void WriteMessageBoxLine(std::FILE* stream, const std::string& text, const std::string& caption) {
  const std::string line = WithoutCarriageReturns(text);
  std::fprintf(stream, "%s: %s\n", caption.c_str(), line.c_str());
  std::fflush(stream);
}

std::string OnOneLine(const std::string& text) {
  std::string result = WithoutCarriageReturns(text);
  std::replace(result.begin(), result.end(), '\n', ' ');
  return result;
}

}  // namespace tamsel
