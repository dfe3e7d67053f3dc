# Shared by the package checks and the zip maker: a failure line, the
# project version a configured build tree holds, and whether it carries the
# stand-in image.

fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}

# The version CMake read from the program (CMAKE_PROJECT_VERSION of BUILD).
project_version() {
  local version
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")"
  [ -n "$version" ] || fail "no project version in $1/CMakeCache.txt"
  echo "$version"
}

# "-stand-in-image" when the build BUILD carries the generated stand-in image
# (the packages of such a build say so in their names), "" otherwise.
stand_in_suffix() {
  local kind
  kind="$(sed -n 's/^TAMSEL_CARRIED_IMAGE_KIND:INTERNAL=//p' "$1/CMakeCache.txt")"
  [ -n "$kind" ] || fail "no carried image kind in $1/CMakeCache.txt"
  if [ "$kind" = kStandIn ]; then echo "-stand-in-image"; fi
}
