#!/usr/bin/env bash
# Packs the Windows program of a cross-built tree into
# DIST/TamselWin-<version>-win32.zip: TamselWin.exe, tamselwin-report.exe,
# README-Windows.txt and SHA256SUMS (the sums of the others). The zip holds no time stamps of the
# build machine's own: every member carries the exe's modification time.
set -euo pipefail
build="${1:?usage: make-windows-zip.sh WINDOWS_BUILD_DIR DIST_DIR}"
dist="${2:?usage: make-windows-zip.sh WINDOWS_BUILD_DIR DIST_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/package-common.sh
source "$source_dir/scripts/package-common.sh"

version="$(project_version "$build")"
for program in TamselWin.exe tamselwin-report.exe; do
  [ -f "$build/$program" ] || fail "$build/$program is missing"
done

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cp "$build/TamselWin.exe" "$build/tamselwin-report.exe" "$stage/"
cp "$source_dir/packaging/README-Windows.txt" "$stage/"
(cd "$stage" && sha256sum --binary TamselWin.exe tamselwin-report.exe README-Windows.txt >SHA256SUMS)
touch -r "$build/TamselWin.exe" "$stage"/*

mkdir -p "$dist"
zip_path="$(cd "$dist" && pwd)/TamselWin-${version}-win32.zip"
rm -f "$zip_path"
(cd "$stage" && zip -q -X -D "$zip_path" TamselWin.exe tamselwin-report.exe README-Windows.txt SHA256SUMS)
echo "package: $dist/$(basename "$zip_path")"
