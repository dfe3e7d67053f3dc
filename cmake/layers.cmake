# The layers, lowest first. Arrows point one way: ui -> app -> run ->
# files/flash/image -> hw -> platform. The simulator implements platform seams.
# TEST_DEPS are linked only into the layer's test program.

set(TAMSEL_TEST_SUPPORT tamsel_sim tamsel_imagegen)

tamsel_layer(platform DEPS Threads::Threads)
# The request protocol's codes, records and supported IDs are the driver's header.
target_include_directories(tamsel_platform PUBLIC ${CMAKE_SOURCE_DIR}/driver/include)
tamsel_layer(image    DEPS tamsel_platform TEST_DEPS tamsel_imagegen)
tamsel_layer(hw       DEPS tamsel_platform TEST_DEPS ${TAMSEL_TEST_SUPPORT})
tamsel_layer(flash    DEPS tamsel_hw TEST_DEPS ${TAMSEL_TEST_SUPPORT})
tamsel_layer(sim      DEPS tamsel_platform tamsel_flash tamsel_image tamsel_imagegen TEST_DEPS tamsel_hw)
include(cmake/nlohmann_json.cmake)
tamsel_layer(files    DEPS tamsel_image tamsel_hw tamsel_nlohmann_json TEST_DEPS ${TAMSEL_TEST_SUPPORT} tamsel_records_support)
tamsel_layer(run      DEPS tamsel_flash tamsel_files TEST_DEPS ${TAMSEL_TEST_SUPPORT})
tamsel_layer(app      DEPS tamsel_run EXCLUDE main.cpp TEST_DEPS ${TAMSEL_TEST_SUPPORT} tamsel_records_support)
tamsel_layer(ui       DEPS tamsel_app TEST_DEPS ${TAMSEL_TEST_SUPPORT})
# The FLTK window is Linux's; Windows gets its own view, a Win32 dialog.
if(NOT WIN32)
  include(cmake/fltk.cmake)
else()
  target_link_libraries(tamsel_ui PUBLIC comctl32 comdlg32 uxtheme)
  tamsel_windows_resources(ui_tests)
  tamsel_windows_code_page_950_test(app_start_directory_code_page_950 app_tests
                                    EndToEnd.AStartDirectoryWithANonAsciiNameKeepsEveryRecordThere)
endif()

add_subdirectory(tools)

# tamselwin-report and its layer (above files).
include(cmake/report.cmake)

add_executable(tamselwin src/app/main.cpp)
target_link_libraries(tamselwin PRIVATE tamsel_ui tamsel_app tamsel_sim)
# SET_DEBUG_LEVEL is exported from the program's image by name.
set_target_properties(tamselwin PROPERTIES ENABLE_EXPORTS ON)
if(WIN32)
  tamsel_windows_program(tamselwin)
  tamsel_windows_image_test(tamselwin)
  tamsel_windows_trace_test(tamselwin)
else()
  # It runs as root on a line PC: every relocation is resolved at start and then
  # made read-only (full RELRO).
  target_link_options(tamselwin PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()

if(TAMSEL_BENCHMARKS)
  add_subdirectory(bench)
endif()
include(cmake/resources.cmake)

# The README's picture of the Win32 window after a run
# (scripts/make-windows-screenshot.sh); built on request only.
if(WIN32)
  add_executable(tamsel_ui_screenshot EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/ui_screenshot/windows_main.cpp
                                      ${CMAKE_SOURCE_DIR}/tools/ui_screenshot/failing_machine.cpp)
  target_link_libraries(tamsel_ui_screenshot PRIVATE tamsel_ui tamsel_app tamsel_sim tamsel_embedded)
  tamsel_windows_resources(tamsel_ui_screenshot)
endif()
