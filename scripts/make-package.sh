#!/usr/bin/env bash
# Makes the packages of a built tree with CPack (the generators the tree's
# CPACK_GENERATOR names) and copies each into the dist directory. Another
# tree with packages of its own is packed by calling this again with it.
set -euo pipefail
build="${1:?usage: make-package.sh BUILD_DIR DIST_DIR}"
dist="${2:?usage: make-package.sh BUILD_DIR DIST_DIR}"
log="$build/cpack.log"
if ! (cd "$build" && cpack) >"$log" 2>&1; then
  cat "$log"
  echo "package: cpack failed in $build"
  exit 1
fi
mapfile -t made < <(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log")
if [ ${#made[@]} -eq 0 ]; then
  cat "$log"
  echo "package: cpack named no package in $build"
  exit 1
fi
mkdir -p "$dist"
for package in "${made[@]}"; do
  cp "$package" "$dist/"
  echo "package: $dist/$(basename "$package")"
done
