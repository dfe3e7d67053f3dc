# Script mode (cmake -DSOURCE=README.md -DOUTPUT=... -P package_readme.cmake):
# the README as the package installs it, without the blocks that need the
# source tree, each from a line starting "<!-- tree-only" to the line
# "<!-- /tree-only -->".
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE} text)
set(end_marker "<!-- /tree-only -->\n")
string(LENGTH "${end_marker}" end_marker_length)
set(kept "")
while(TRUE)
  string(FIND "${text}" "<!-- tree-only" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${text}" 0 ${start} before)
  string(APPEND kept "${before}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "${end_marker}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${SOURCE}: a tree-only block has no end line \"<!-- /tree-only -->\"")
  endif()
  math(EXPR after "${end} + ${end_marker_length}")
  string(SUBSTRING "${rest}" ${after} -1 text)
endwhile()
string(APPEND kept "${text}")
file(WRITE ${OUTPUT} "${kept}")
