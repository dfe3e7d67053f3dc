# Cross-builds the 32-bit Windows program TamselWin.exe with mingw-w64 (i686,
# posix thread model: std::mutex and std::thread need it) and a static
# runtime, so no DLL of the compiler travels beside the program. Programs the
# build runs (the generators, the tests) run under wine through
# scripts/wine-run.sh, which keeps a 32-bit wine prefix inside the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(tamsel_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${tamsel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tamsel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tamsel_mingw}-windres)
set(CMAKE_OBJDUMP ${tamsel_mingw}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${tamsel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The prefix lives in the build tree, never in $HOME.
get_filename_component(tamsel_wine_run ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${tamsel_wine_run} ${CMAKE_BINARY_DIR}/wine-prefix)
