/*
 * Decides whether standard output and standard error reach one destination. Both on a console
 * counts as the same destination; otherwise both handles must name one file by volume serial and
 * file index.
 */
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/standard_streams.h"

namespace tamsel {

namespace {

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool StandardOutputIsStandardError() {
  const HANDLE out = HandleOf(stdout);
  const HANDLE err = HandleOf(stderr);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so both succeeding means both streams are
  // on the console.
  if (GetConsoleMode(out, &mode) != 0 && GetConsoleMode(err, &mode) != 0) {
    return true;  // a process has one console
  }
  BY_HANDLE_FILE_INFORMATION outFile{};
  BY_HANDLE_FILE_INFORMATION errFile{};
  // Handles that share a file identity, e.g. after 2>&1 into one file, give true; a failed query
  // on either handle gives false.
  return GetFileInformationByHandle(out, &outFile) != 0 && GetFileInformationByHandle(err, &errFile) != 0 &&
         outFile.dwVolumeSerialNumber == errFile.dwVolumeSerialNumber &&
         outFile.nFileIndexHigh == errFile.nFileIndexHigh && outFile.nFileIndexLow == errFile.nFileIndexLow;
}

}  // namespace tamsel
