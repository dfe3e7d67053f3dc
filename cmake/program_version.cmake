# The program's version, read from the one place that states it: the window
# title in src/app/start_up.h ("... Ver 2, 0, 5, 1" gives 2.0.5.1). The
# project and the package take their version from here, so neither can drift
# from what the program shows.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../src/app/start_up.h tamsel_title_line REGEX "kWindowTitle = ")
if(NOT tamsel_title_line MATCHES "Ver ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)\"")
  message(FATAL_ERROR "src/app/start_up.h: the window title kWindowTitle holds no \"Ver a, b, c, d\"")
endif()
set(TAMSEL_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4})
