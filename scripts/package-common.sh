# Shared by the package checks and the zip maker: a failure line, and the
# project version a configured build tree holds.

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
