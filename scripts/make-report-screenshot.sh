#!/usr/bin/env bash
# Renews docs/records-report.png: the page tamselwin-report writes over the
# records of a made-up line of three simulated stations (five days, some
# failures, a garbage line and a cut last line), made by the test and
# documentation tool tamsel_records_sample, drawn by headless Chromium.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/${1:-build}"
cmake --build "$build" --target tamselwin-report tamsel_records_sample
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/tools/tamsel_records_sample" "$scratch/share" --stations 3 --days 5 --boards 400 --damaged
"$build/tamselwin-report" "$scratch/share" -o "$scratch/report.html"
# Chromium run as root needs --no-sandbox; a fresh profile keeps it from
# reading or writing anything of the user's.
chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
  --disable-sync --no-first-run --user-data-dir="$scratch/profile" --hide-scrollbars \
  --virtual-time-budget=30000 --window-size=1200,1560 --screenshot="$here/docs/records-report.png" \
  "file://$scratch/report.html" 2>"$scratch/chromium.err" ||
  { cat "$scratch/chromium.err"; exit 1; }
echo "wrote $here/docs/records-report.png"
