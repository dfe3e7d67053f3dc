#pragma once
// The console of command-line mode (/CMD). On Windows a console is made and
// the standard streams are reopened on it (output and error on "CONOUT$",
// input on "CONIN$"), unbuffered, with UTF-8 code pages; a stream the
// process was handed (redirected to a file or pipe) keeps its target, so a
// redirected run still records its history there. On Linux, and on Windows
// when no console can be made, the process keeps the standard streams it
// has, made unbuffered so progress and history interleave with the messages
// on standard error.

namespace tamsel {

// True when a console was made.
bool OpenCommandConsole();

}  // namespace tamsel
