#!/usr/bin/env bash
# Packs the Windows program of a cross-built tree into
# DIST/TamselWin-<version>-win32.zip: TamselWin.exe, tamselwin-report.exe,
# README-Windows.txt and SHA256SUMS (the sums of the others). The zip holds no
# time stamps of the build machine's own: every member carries the exe's
# modification time. A build that carries the stand-in image makes
# TamselWin-<version>-win32-stand-in-image.zip, whose README-Windows.txt says
# so first.
set -euo pipefail
build="${1:?usage: make-windows-zip.sh WINDOWS_BUILD_DIR DIST_DIR}"
dist="${2:?usage: make-windows-zip.sh WINDOWS_BUILD_DIR DIST_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/package-common.sh
source "$source_dir/scripts/package-common.sh"

version="$(project_version "$build")"
suffix="$(stand_in_suffix "$build")"
for program in TamselWin.exe tamselwin-report.exe; do
  [ -f "$build/$program" ] || fail "$build/$program is missing"
done

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cp "$build/TamselWin.exe" "$build/tamselwin-report.exe" "$stage/"
if [ -n "$suffix" ]; then
  # The notice first, in the README's own CR LF line ends, then the README.
  sed 's/$/\r/' >"$stage/README-Windows.txt" <<'NOTE'
THIS BUILD CARRIES THE STAND-IN FIRMWARE IMAGE
==============================================
The firmware image inside this TamselWin.exe is the generated stand-in made
for the simulated machine, not firmware for a real controller: the program
refuses to write it to real hardware. A zip for the line is built with
TAMSEL_BLOB_DIR naming a directory that holds the real 1300BC00.ROM.

NOTE
  cat "$source_dir/packaging/README-Windows.txt" >>"$stage/README-Windows.txt"
else
  cp "$source_dir/packaging/README-Windows.txt" "$stage/"
fi
(cd "$stage" && sha256sum --binary TamselWin.exe tamselwin-report.exe README-Windows.txt >SHA256SUMS)
touch -r "$build/TamselWin.exe" "$stage"/*

mkdir -p "$dist"
zip_path="$(cd "$dist" && pwd)/TamselWin-${version}-win32${suffix}.zip"
rm -f "$zip_path"
(cd "$stage" && zip -q -X -D "$zip_path" TamselWin.exe tamselwin-report.exe README-Windows.txt SHA256SUMS)
echo "package: $dist/$(basename "$zip_path")"
