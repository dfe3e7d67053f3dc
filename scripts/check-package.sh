#!/usr/bin/env bash
# Checks the Debian package `make package` made from a build tree:
#   - its name and version are the program's, and packaging/changelog's top
#     entry names that version; a package of a build that carries the
#     stand-in image says so in its file name and its description;
#   - its README leaves out what needs the source tree (no `make demo`);
#   - lintian finds no error and no warning (every tag it finds is shown);
#   - unpacked into a scratch root, `tamselwin /?` ends with status 1 and
#     the usage text on standard error, writing nothing, and a run on a fresh
#     simulated machine passes;
#   - tamselwin-report from the package writes a page over a records file,
#     with the charting library inline;
#   - both man pages render without a warning.
set -euo pipefail
dist="${1:?usage: check-package.sh DIST_DIR BUILD_DIR}"
build="${2:?usage: check-package.sh DIST_DIR BUILD_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/package-common.sh
source "$source_dir/scripts/package-common.sh"

version="$(project_version "$build")"
suffix="$(stand_in_suffix "$build")"
deb="$dist/tamselwin_${version}_$(dpkg --print-architecture)${suffix}.deb"
[ -f "$deb" ] || fail "$deb is missing"
if [ -n "$suffix" ]; then
  # Read whole first: a grep -q that ends at its match can cut dpkg-deb's
  # pipe, and pipefail then counts that as a missing match.
  description="$(dpkg-deb -f "$deb" Description)"
  [[ "$description" == *"carries the generated stand-in firmware image"* ]] ||
    fail "$deb carries the stand-in image and its description does not say so"
  echo "package: $deb says it carries the stand-in image"
fi

packaged="$(dpkg-deb -f "$deb" Version)"
[ "$packaged" = "$version" ] || fail "$deb holds version $packaged, the program is $version"
logged="$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)"
[ "$logged" = "$version" ] || fail "packaging/changelog's latest entry is $logged, the program is $version"
echo "package: $deb, version $version"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Every tag is shown, down to the informational ones; errors and warnings fail.
status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 || status=$?
grep -v '^running with root privileges' "$scratch/lintian" | sed 's/^/package: lintian: /' || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (above)"
echo "package: lintian: no error, no warning"
dpkg -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/tamselwin"
mkdir "$scratch/work"

# Without a display every message box goes to standard error.
status=0
(cd "$scratch/work" && env -u DISPLAY -u WAYLAND_DISPLAY -u TAMSEL_SIM "$program" /? \
  >"$scratch/out" 2>"$scratch/err") || status=$?
[ "$status" -eq 1 ] || fail "tamselwin /? ended with status $status, not 1"
for line in 'Usage: QOR584x TamselWin.exe \[/? | /O | /DBG\]' '^OPTIONS' ' /L \[ Version \]' ' /DBG	Set Debug'; do
  grep -q "$line" "$scratch/err" || { cat "$scratch/err"; fail "the usage text lacks \"$line\""; }
done
[ -z "$(ls -A "$scratch/work")" ] || fail "tamselwin /? wrote $(ls -A "$scratch/work")"
echo "package: tamselwin /? from the package: status 1, usage text"

status=0
(cd "$scratch/work" && env -u DISPLAY -u WAYLAND_DISPLAY TAMSEL_SIM="$scratch/machine" "$program" /S \
  >"$scratch/out" 2>"$scratch/err") || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/out" "$scratch/err"; fail "a run on the simulated machine ended with status $status"; }
[ "$(cat "$scratch/work/result.log")" = $'Pass\r' ] || fail "the simulated run left no Pass in result.log"
echo "package: a run from the package on a fresh simulated machine: Pass"

report="$scratch/root/usr/bin/tamselwin-report"
mkdir "$scratch/records"
printf '%s\n' '{"record":"run","schema":1,"run_id":"r","station":"s","program_version":"2.0.5.1","simulated":true,"options":{"operation":"update","jobs":1,"fast":false,"version_limit":null},"started":"2026-12-10T14:06:51.000+01:00","ended":"2026-12-10T14:07:02.000+01:00","image":null,"verdict":"pass","tally":{"boards":0,"passed":0,"failed":0,"none":0},"exit_code":0,"time_ms":{"real":1,"modeled":1}}' \
  >"$scratch/records/tamselwin-records.jsonl"
status=0
"$report" "$scratch/records" -o "$scratch/report.html" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/err"; fail "tamselwin-report ended with status $status"; }
grep -q 'vegaEmbed' "$scratch/report.html" || fail "the report page holds no charting library"
echo "package: tamselwin-report from the package wrote a page"

readme="$scratch/root/usr/share/doc/tamselwin/README.md"
[ -f "$readme" ] || fail "the package holds no $readme"
! grep -n -e 'make demo' -e 'tree-only' "$readme" || fail "the package's README tells about the source tree (above)"
echo "package: its README leaves the source tree out"

for name in tamselwin tamselwin-report; do
  page="$scratch/root/usr/share/man/man1/$name.1.gz"
  [ -f "$page" ] || fail "the package holds no $page"
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$scratch/man-warnings"
  [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings"; fail "the man page $name.1 renders with warnings"; }
done
echo "package: man pages render without warnings"
