#!/usr/bin/env bash
# Checks the Windows zip `make package` made from a cross-built tree:
#   - it holds exactly TamselWin.exe, tamselwin-report.exe, README-Windows.txt
#     and SHA256SUMS, and the sums match; a zip of a build that carries the
#     stand-in image says so in its name and first in its README-Windows.txt;
#   - the unpacked TamselWin.exe is the build's, and under wine
#     `TamselWin.exe /S /NOSUCH` (an option it does not know; `/?` would show
#     its usage box even with /S) ends with status 1 and the usage text on
#     standard error, writing nothing in its working directory;
#   - tamselwin-report.exe is the build's and under wine writes a page.
set -euo pipefail
dist="${1:?usage: check-windows-zip.sh DIST_DIR WINDOWS_BUILD_DIR}"
build="${2:?usage: check-windows-zip.sh DIST_DIR WINDOWS_BUILD_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/package-common.sh
source "$source_dir/scripts/package-common.sh"

version="$(project_version "$build")"
suffix="$(stand_in_suffix "$build")"
zip_path="$dist/TamselWin-${version}-win32${suffix}.zip"
[ -f "$zip_path" ] || fail "$zip_path is missing"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip_path" -d "$scratch/zip"
members="$(cd "$scratch/zip" && find . -type f | sort | tr '\n' ' ')"
[ "$members" = "./README-Windows.txt ./SHA256SUMS ./TamselWin.exe ./tamselwin-report.exe " ] ||
  fail "the zip holds $members"
(cd "$scratch/zip" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the zip's files"
for program in TamselWin.exe tamselwin-report.exe; do
  cmp -s "$scratch/zip/$program" "$build/$program" || fail "the zip's $program is not the build's"
done
echo "package: $zip_path, version $version, sums match"
if [ -n "$suffix" ]; then
  first_line="$(head -n1 "$scratch/zip/README-Windows.txt")"
  [[ "$first_line" == *"STAND-IN FIRMWARE IMAGE"* ]] ||
    fail "the zip carries the stand-in image and its README-Windows.txt does not say so first"
  echo "package: the zip's README-Windows.txt says it carries the stand-in image"
fi

mkdir "$scratch/work"
status=0
build_path="$(cd "$build" && pwd)"
(cd "$scratch/work" && env -u TAMSEL_SIM "$source_dir/scripts/wine-session.sh" "$build_path" \
  "$source_dir/scripts/wine-run.sh" "$build_path/wine-prefix" "$scratch/zip/TamselWin.exe" /S /NOSUCH \
  >"$scratch/out" 2>"$scratch/err") || status=$?
[ "$status" -eq 1 ] || { cat "$scratch/out" "$scratch/err"; fail "TamselWin.exe /S /NOSUCH ended with status $status, not 1"; }
for line in 'Not understood: \[/NOSUCH\]' 'Usage: QOR584x TamselWin.exe \[/? | /O | /DBG\]' '^OPTIONS' ' /L \[ Version \]'; do
  grep -q "$line" "$scratch/err" || { cat "$scratch/err"; fail "the usage text lacks \"$line\""; }
done
[ -z "$(ls -A "$scratch/work")" ] || fail "TamselWin.exe /S /NOSUCH wrote $(ls -A "$scratch/work")"
echo "package: TamselWin.exe /S /NOSUCH from the zip under wine: status 1, usage text"

status=0
(cd "$scratch/work" && "$source_dir/scripts/wine-session.sh" "$build_path" \
  "$source_dir/scripts/wine-run.sh" "$build_path/wine-prefix" "$scratch/zip/tamselwin-report.exe" -o report.html \
  >"$scratch/out" 2>"$scratch/err") || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/out" "$scratch/err"; fail "tamselwin-report.exe ended with status $status"; }
grep -q 'vegaEmbed' "$scratch/work/report.html" || fail "tamselwin-report.exe wrote no page with the charting library"
echo "package: tamselwin-report.exe from the zip under wine: wrote a page"
