# nlohmann/json, header-only (Debian's nlohmann-json3-dev), as the target
# tamsel_nlohmann_json. The Windows cross build must never search the host's
# /usr/include, so it gets a directory of its own holding only the library's
# headers.
add_library(tamsel_nlohmann_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(TAMSEL_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TAMSEL_NLOHMANN_JSON_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/install-deps.sh)")
  endif()
  set(tamsel_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
  file(MAKE_DIRECTORY ${tamsel_json_include})
  file(CREATE_LINK ${TAMSEL_NLOHMANN_JSON_DIR}/nlohmann ${tamsel_json_include}/nlohmann SYMBOLIC)
  target_include_directories(tamsel_nlohmann_json SYSTEM INTERFACE ${tamsel_json_include})
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(tamsel_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
endif()
