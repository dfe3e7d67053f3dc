#!/usr/bin/env bash
# Runs a 32-bit Windows program under wine in the build tree's own prefix:
#
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#   scripts/wine-run.sh PREFIX --prepare      (only create the prefix)
#
# PREFIX is created on first use as a 32-bit prefix (WINEARCH=win32; wine
# starts a driver host of its client's bitness, so a 32-bit program needs a
# 32-bit prefix), one caller at a time. The build uses this script as its
# CMAKE_CROSSCOMPILING_EMULATOR, so generators and tests run through it.
# Wine's own diagnostics stay off unless WINEDEBUG is set by the caller.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
prefix="$1"
shift

export WINEPREFIX="$prefix"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Without the 32-bit loader wine runs a 32-bit program as nothing at all and
# exits 0, which would pass any test judged by its exit code.
if [ ! -e /usr/lib/wine/wine ] && ! command -v wine32 >/dev/null 2>&1; then
  echo "wine-run: the 32-bit wine loader (package wine32:i386) is not installed" >&2
  exit 127
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      DISPLAY="${DISPLAY:-}" wineboot --init >"$prefix.log" 2>&1 || {
        cat "$prefix.log" >&2
        echo "wine-run: cannot create the wine prefix $prefix" >&2
        exit 1
      }
      wineserver -w
    fi
  ) 9>"$prefix.lock"
fi

[ "$1" = "--prepare" ] && exit 0
exec wine "$@"
