# tamselwin-report, the second program: reads records of any number of
# stations and writes a self-contained HTML yield report. Its charts use
# Vega, Vega-Lite and vega-embed, installed at build time by npm from
# src/report/web/package-lock.json (versions pinned there) into the build
# tree, and carried in the program as byte arrays.

find_program(TAMSEL_NPM npm)
if(NOT TAMSEL_NPM)
  message(FATAL_ERROR "npm (Node.js) is needed at build time: it brings the report's charting library")
endif()

set(tamsel_web_source ${CMAKE_SOURCE_DIR}/src/report/web)
set(tamsel_web ${CMAKE_BINARY_DIR}/report-web)
set(tamsel_web_modules ${tamsel_web}/node_modules)
# npm keeps the packages' own (old) file times, so a stamp tells Ninja the install is done.
add_custom_command(
  OUTPUT ${tamsel_web}/npm-ci.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tamsel_web}
  COMMAND ${CMAKE_COMMAND} -E copy ${tamsel_web_source}/package.json ${tamsel_web_source}/package-lock.json ${tamsel_web}
  COMMAND ${TAMSEL_NPM} ci --ignore-scripts --no-audit --no-fund --prefer-offline --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${tamsel_web}/npm-ci.stamp
  WORKING_DIRECTORY ${tamsel_web}
  DEPENDS ${tamsel_web_source}/package.json ${tamsel_web_source}/package-lock.json
  COMMENT "Installing the report's charting library (npm ci)"
  VERBATIM)
set(tamsel_chart_scripts_source ${CMAKE_BINARY_DIR}/generated/chart_scripts.cpp)
add_custom_command(
  OUTPUT ${tamsel_chart_scripts_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${tamsel_chart_scripts_source}
          -DVEGA=${tamsel_web_modules}/vega/build/vega.min.js
          -DVEGA_LITE=${tamsel_web_modules}/vega-lite/build/vega-lite.min.js
          -DVEGA_EMBED=${tamsel_web_modules}/vega-embed/build/vega-embed.min.js
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_chart_scripts.cmake
  DEPENDS ${tamsel_web}/npm-ci.stamp ${CMAKE_SOURCE_DIR}/cmake/embed_chart_scripts.cmake
  COMMENT "Carrying the charting library into tamselwin-report"
  VERBATIM)

tamsel_layer(report DEPS tamsel_files tamsel_nlohmann_json EXCLUDE main.cpp TEST_DEPS tamsel_records_support)
target_sources(tamsel_report PRIVATE ${tamsel_chart_scripts_source})
target_compile_definitions(tamsel_report PUBLIC TAMSEL_VERSION="${TAMSEL_VERSION}")

add_executable(tamselwin-report src/report/main.cpp)
target_link_libraries(tamselwin-report PRIVATE tamsel_report)
if(NOT WIN32)
  target_link_options(tamselwin-report PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()
