#!/usr/bin/env bash
# Renews docs/win32-window-after-run.png: the Win32 main window after a
# production run on a simulated machine with one passing and one failing
# controller, under wine in a desktop window of its own (so the caption is
# drawn), dumped from the session's Xvfb screen.
#
#   scripts/make-windows-screenshot.sh [BUILD_DIR]    (default build-windows)
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo_root/build-windows}" && pwd)"
output="$repo_root/docs/win32-window-after-run.png"

"$repo_root/scripts/wine-session.sh" "$build" cmake --build "$build" --target tamsel_ui_screenshot
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

capture() {
  local prefix="$build/wine-prefix"
  local place="$scratch/place.txt" done="$scratch/done"
  local place_win done_win
  place_win="$(WINEPREFIX="$prefix" winepath -w "$place" 2>/dev/null)"
  done_win="$(WINEPREFIX="$prefix" winepath -w "$done" 2>/dev/null)"
  "$repo_root/scripts/wine-run.sh" "$prefix" explorer /desktop=tamsel,1100x900 \
    "$build/tamsel_ui_screenshot.exe" "$place_win" "$done_win" &
  local tool=$!
  for _ in $(seq 1 600); do
    [ -s "$place" ] && break
    kill -0 "$tool" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$place" ]; then
    echo "make-windows-screenshot: the window did not come up" >&2
    return 1
  fi
  sleep 1
  xwd -root -silent >"$scratch/screen.xwd"
  touch "$done"
  # The desktop window outlives the tool; the session's end stops it.
  sleep 1
  # shellcheck disable=SC2046
  python3 "$repo_root/scripts/xwd-to-png.py" "$scratch/screen.xwd" "$output" $(cat "$place")
}
export -f capture
export repo_root build scratch output
"$repo_root/scripts/wine-session.sh" "$build" bash -c capture
echo "$output"
