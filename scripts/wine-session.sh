#!/usr/bin/env bash
# Runs a command (a build or a CTest run of the Windows build) inside one wine
# session: one private Xvfb server and one persistent wineserver for the
# build tree's 32-bit prefix, both stopped when the command ends.
#
#   scripts/wine-session.sh BUILD_DIR COMMAND [ARGUMENTS...]
#
# The prefix is BUILD_DIR/wine-prefix (see wine-run.sh); every program that
# runs through wine-run.sh inside the session shares the one wineserver, so
# each test pays only for its own process start.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
shift
prefix="$build/wine-prefix"

display_file="$(mktemp)"
server=""
stop() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -f "$display_file"
}
trap stop EXIT

if command -v Xvfb >/dev/null 2>&1; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
  server=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$display_file" ] && export DISPLAY=":$(head -n1 "$display_file")"
fi

# Creates the prefix if needed, then keeps one wineserver up for the session
# (a server left by an interrupted session of this tree is ended first).
"$here/wine-run.sh" "$prefix" --prepare || exit 1
WINEPREFIX="$prefix" wineserver -k 2>/dev/null
WINEPREFIX="$prefix" wineserver -w
WINEPREFIX="$prefix" wineserver -p || exit 1
# Wine's own helper processes (services, device host, desktop) start with
# the first program and live as long as the server. Started here with no
# output, they do not hold the pipes of CTest's first test open, which would
# keep that test from ever ending.
"$here/wine-run.sh" "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1

"$@"
