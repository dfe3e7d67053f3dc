# Every layer is a static library built from src/<layer>/*.cpp; the tests of a
# layer sit beside its code as *_test.cpp and form one test program per layer.
#
# Platform files are chosen by name, so the code above never knows which
# platform answers a seam:
#   linux_*.cpp, posix_*.cpp   Linux (POSIX) only, tests included
#   fltk_*.cpp                 the FLTK view, Linux only (cmake/fltk.cmake)
#   windows_*.cpp              Windows only, tests included
# Everything else is built for both.
if(WIN32)
  set(TAMSEL_FOREIGN_PLATFORM_FILES "/(linux|posix|fltk)_[^/]*\\.cpp$")
else()
  set(TAMSEL_FOREIGN_PLATFORM_FILES "/windows_[^/]*\\.cpp$")
endif()

# The test programs' CTest entries: one per test case, found by running the
# program. Under wine every entry must show its passing line, because a
# 32-bit program that wine cannot start ends with 0 and prints nothing.
# Further arguments are more test properties (name value ...).
function(tamsel_discover_tests target)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
                                    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]" ${ARGN})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ${ARGN})
  endif()
endfunction()

function(tamsel_layer layer)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "${TAMSEL_FOREIGN_PLATFORM_FILES}")
  list(FILTER tests EXCLUDE REGEX "${TAMSEL_FOREIGN_PLATFORM_FILES}")
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${layer}/${excluded})
  endforeach()
  if(sources)
    add_library(tamsel_${layer} STATIC ${sources})
    target_include_directories(tamsel_${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tamsel_${layer} PUBLIC ${ARG_DEPS})
  else()
    add_library(tamsel_${layer} INTERFACE)
    target_include_directories(tamsel_${layer} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tamsel_${layer} INTERFACE ${ARG_DEPS})
  endif()
  if(tests)
    add_executable(${layer}_tests ${tests})
    target_link_libraries(${layer}_tests PRIVATE tamsel_${layer} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${layer}_tests PRIVATE TAMSEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAMSEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    tamsel_discover_tests(${layer}_tests)
  endif()
endfunction()
