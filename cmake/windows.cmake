# The Windows build (cmake/toolchain-i686-w64-mingw32.cmake): GoogleTest from
# Debian's sources built with the cross compiler, the Windows resources, and
# the wine harness that runs generators and tests (scripts/wine-run.sh under
# CTest, scripts/wine-session.sh around a whole run).
#
# Reuse: a Windows target of this tree gets the program's resources and
# exports with tamsel_windows_program(TARGET); a test that starts a Windows
# program itself runs it with ${TAMSEL_WINE_RUN} (a list: the script and the
# prefix), inside the session that `make test-windows` opens.

enable_language(C RC)

set(TAMSEL_WINE_RUN ${CMAKE_CROSSCOMPILING_EMULATOR})

# GoogleTest and GoogleMock, built before the project's warning flags apply.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library IN ITEMS gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

# Windows XP and later system calls (GetSystemWow64DirectoryW's test is done
# at run time, so the program still starts where the call is missing).
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The program's resources: the manifest, the version texts and the operator
# windows (dialog templates, icon, strings). The Win32 view's tests get them
# too, so they run with the program's dialogs and common controls.
function(tamsel_windows_resources target)
  set(resource_dir ${CMAKE_SOURCE_DIR}/resources/windows)
  configure_file(${resource_dir}/tamselwin.rc.in ${CMAKE_BINARY_DIR}/tamselwin.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/tamselwin.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/tamselwin.rc TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS
                              "${resource_dir}/tamselwin.manifest;${resource_dir}/tamselwin.ico")
endfunction()

# TamselWin.exe: the name, a window program (no console of its own), its
# resources, and SET_DEBUG_LEVEL exported by name.
function(tamsel_windows_program target)
  tamsel_windows_resources(${target})
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/resources/windows/tamselwin.def)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME TamselWin)
  target_link_options(${target} PRIVATE -mwindows)
endfunction()

# The program's image: exports, imports, subsystem and resources.
function(tamsel_windows_image_test target)
  # The carried driver pair is compared with the driver build unless a blob directory replaces it.
  set(driver_dir "")
  if(TAMSEL_QORIO_DRIVER_DIR AND NOT TAMSEL_BLOB_DIR)
    set(driver_dir ${TAMSEL_QORIO_DRIVER_DIR})
  endif()
  add_test(NAME windows_image_${target}
           COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DWINDRES=${CMAKE_RC_COMPILER} -DDRIVER_DIR=${driver_dir}
                   -P ${CMAKE_SOURCE_DIR}/cmake/check_windows_image.cmake)
endfunction()

# The program's trace reaches the debug output (read through wine).
function(tamsel_windows_trace_test target)
  add_test(NAME windows_trace_${target}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> "-DWINE_RUN=${TAMSEL_WINE_RUN}"
                   -DSCRATCH=${CMAKE_BINARY_DIR}/test-scratch -P ${CMAKE_SOURCE_DIR}/cmake/check_windows_trace.cmake)
  set_tests_properties(windows_trace_${target} PROPERTIES TIMEOUT 600)
endfunction()

# Tests that run once more under wine in a Traditional Chinese locale, where
# the ANSI code page is 950 (a line PC whose folders have Chinese names).
# Wine takes the code page from LANG when the C library knows the locale;
# the build generates it into its own tree (localedef, from the locales
# package), so nothing is installed system-wide. The test must say that it
# ran in code page 950 and pass.
function(tamsel_windows_code_page_950_test name target filter)
  set(locales ${CMAKE_BINARY_DIR}/locales)
  if(NOT TARGET tamsel_zh_tw_locale)
    add_custom_command(OUTPUT ${locales}/zh_TW.UTF-8/LC_CTYPE
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${locales}
                       COMMAND localedef -i zh_TW -f UTF-8 ${locales}/zh_TW.UTF-8
                       COMMENT "Generating the zh_TW.UTF-8 locale for the code page 950 tests")
    add_custom_target(tamsel_zh_tw_locale ALL DEPENDS ${locales}/zh_TW.UTF-8/LC_CTYPE)
  endif()
  add_test(NAME ${name} COMMAND ${TAMSEL_WINE_RUN} $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LANG=zh_TW.UTF-8;LC_ALL=zh_TW.UTF-8;LOCPATH=${locales}"
                       PASS_REGULAR_EXPRESSION "code page 950.*\\[  PASSED  \\] 1 test\\."
                       FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]" TIMEOUT 600)
endfunction()
