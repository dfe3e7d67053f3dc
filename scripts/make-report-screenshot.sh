#!/usr/bin/env bash
# Renews docs/records-report.png: the page tamselwin-report writes over the
# records of a line of three simulated stations (TAMSEL_STATION), made by
# real runs of the built tamselwin on simulated machines, a few runs each,
# with the failures the machine files give some boards, drawn by headless
# Chromium. Every run of the script starts from fresh machines.
# Usage: scripts/make-report-screenshot.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/${1:-build}"
cmake --build "$build" --target tamselwin tamselwin-report
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/share"

# One start of tamselwin in the station's working directory; its exit status
# (a failing board gives 2 or 3) is the run's, not the script's.
run_station() {
  local station="$1"
  shift
  (cd "$scratch/$station/work" &&
    env -u DISPLAY -u WAYLAND_DISPLAY TAMSEL_SIM="$scratch/$station/machine" TAMSEL_STATION="$station" \
      "$build/tamselwin" /S "$@" >/dev/null 2>&1) || true
}

# A board of 512 KiB at bus BUS with the chip JEDEC, holding the default
# machine's older firmware image, with the faults FAULTS (a JSON object's
# members, or nothing).
board() {
  local bus="$1" jedec="$2" faults=""
  if [[ -n "${3:-}" ]]; then faults=", \"faults\": { $3 }"; fi
  printf '    { "location": "%s:00.0", "flash": { "jedec": "%s", "content": "board%s.bin" }%s }' \
    "$bus" "$jedec" "$bus" "$faults"
}

# STATION BOARD...: the station's machine, each board's flash holding the
# default machine's older firmware.
station_machine() {
  local station="$1"
  shift
  mkdir -p "$scratch/$station/machine" "$scratch/$station/work"
  local boards=("$@") json="" bus
  for entry in "${boards[@]}"; do
    json+="${json:+,
}$entry"
    bus="$(sed -E 's/.*"location": "([0-9a-f]+):.*/\1/' <<<"$entry")"
    cp "$scratch/default/dev0.bin" "$scratch/$station/machine/board$bus.bin"
  done
  printf '{\n  "controllers": [\n%s\n  ]\n}\n' "$json" >"$scratch/$station/machine/machine.json"
}

# The default machine's flash content (the older firmware), written by a
# version report (/O) on a fresh simulated machine.
mkdir -p "$scratch/default-work"
(cd "$scratch/default-work" &&
  env -u DISPLAY -u WAYLAND_DISPLAY TAMSEL_SIM="$scratch/default" "$build/tamselwin" /S /O >/dev/null 2>&1) || true
[[ -f "$scratch/default/dev0.bin" ]] || { echo "no default machine in $scratch/default" >&2; exit 1; }

station_machine LINE-PC-01 "$(board 03 "EF 30 13")" "$(board 04 "EF 30 13")" "$(board 05 "C2 20 13")" \
  "$(board 06 "BF 25 8D")"
station_machine LINE-PC-02 "$(board 03 "EF 30 13")" "$(board 04 "C8 40 13")" \
  "$(board 05 "EF 30 13" '"program_fails": true')" "$(board 06 "C2 20 13")"
station_machine LINE-PC-03 "$(board 03 "EF 30 13" '"stuck": ["0x100"]')" "$(board 04 "EF 30 13" '"grant": "never"')" \
  "$(board 05 "BF 25 8D")" "$(board 06 "C8 40 13")"

# A few runs each: one after another, four at once, and on the first station
# a run restricted to the older firmware, which the boards no longer hold.
run_station LINE-PC-01
run_station LINE-PC-01 /L 241224000002
run_station LINE-PC-01
for _ in 1 2 3; do run_station LINE-PC-02 /J:4; done
for _ in 1 2; do run_station LINE-PC-03; done

for station in LINE-PC-01 LINE-PC-02 LINE-PC-03; do
  cp "$scratch/$station/work/tamselwin-records.jsonl" "$scratch/share/$station.jsonl"
done
"$build/tamselwin-report" "$scratch/share" -o "$scratch/report.html"
# Chromium run as root needs --no-sandbox; a fresh profile keeps it from
# reading or writing anything of the user's.
chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
  --disable-sync --no-first-run --user-data-dir="$scratch/profile" --hide-scrollbars \
  --virtual-time-budget=30000 --window-size=1200,1560 --screenshot="$here/docs/records-report.png" \
  "file://$scratch/report.html" 2>"$scratch/chromium.err" ||
  { cat "$scratch/chromium.err"; exit 1; }
echo "wrote $here/docs/records-report.png"
