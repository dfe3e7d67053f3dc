# Checks the built TamselWin.exe itself (run by CTest with cmake -P):
#   -DIMAGE=TamselWin.exe -DOBJDUMP=...-objdump -DWINDRES=...-windres [-DDRIVER_DIR=dir]
# - SET_DEBUG_LEVEL is in its export table, by name;
# - it imports from Windows system DLLs only (no compiler runtime DLL);
# - it is a window program (no console of its own when started from Explorer);
# - it carries the manifest (administrator rights, common controls 6), the
#   version texts "2, 0, 5, 1" and the six "extfiles" resources;
# - with DRIVER_DIR (the QorIO driver build), the carried QorIo.sys and
#   QorIo64.sys are those builds, byte for byte.
cmake_policy(SET CMP0057 NEW)  # IN_LIST

foreach(variable IN ITEMS IMAGE OBJDUMP WINDRES)
  if(NOT ${variable})
    message(FATAL_ERROR "check_windows_image: ${variable} is not given")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${IMAGE} failed")
endif()
execute_process(COMMAND ${WINDRES} -J coff -O rc -i ${IMAGE} OUTPUT_VARIABLE resources RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${IMAGE}")
endif()

set(problems "")
function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    list(APPEND problems "${what}")
    set(problems "${problems}" PARENT_SCOPE)
  endif()
endfunction()

expect("${headers}" "\\[Ordinal/Name Pointer\\] Table[^\n]*\n[ \t]*\\[ *0\\] SET_DEBUG_LEVEL\n" "SET_DEBUG_LEVEL is not exported by name")
expect("${headers}" "Subsystem[ \t]+0*2[ \t]+\\(Windows GUI\\)" "not a window program")
expect("${resources}" "requestedExecutionLevel level=\"\"requireAdministrator\"\"" "no manifest asking for administrator rights")
expect("${resources}" "Microsoft\\.Windows\\.Common-Controls\"\" version=\"\"6\\.0\\.0\\.0" "no common controls 6 in the manifest")
expect("${resources}" "VALUE \"FileVersion\", \"2, 0, 5, 1\"" "no file version text 2, 0, 5, 1")
expect("${resources}" "VALUE \"ProductVersion\", \"2, 0, 5, 1\"" "no product version text 2, 0, 5, 1")
foreach(id IN ITEMS 130 131 132 135 136 137)
  expect("${resources}" "\n${id} \"EXTFILES\"" "no extfiles resource ${id}")
endforeach()

if(DRIVER_DIR)
  string(RANDOM LENGTH 12 suffix)
  set(compiled ${IMAGE}.check-${suffix}.res)
  execute_process(COMMAND ${WINDRES} -J coff -O res -i ${IMAGE} -o ${compiled} RESULT_VARIABLE failed)
  file(READ ${compiled} compiled_hex HEX)
  file(REMOVE ${compiled})
  foreach(driver IN ITEMS QorIo.sys QorIo64.sys)
    file(READ ${DRIVER_DIR}/${driver} driver_hex HEX)
    string(FIND "${compiled_hex}" "${driver_hex}" at)
    if(failed OR NOT driver_hex OR at EQUAL -1)
      list(APPEND problems "does not carry ${DRIVER_DIR}/${driver}")
    endif()
  endforeach()
endif()

set(system_dlls advapi32 comctl32 comdlg32 gdi32 kernel32 msvcrt ole32 oleaut32 shell32 user32 uxtheme version)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  list(APPEND problems "no DLL imports found")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL]" "\\1" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls)
    list(APPEND problems "imports ${import}, not a Windows system DLL")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${IMAGE}:\n  ${text}")
endif()
message(STATUS "${IMAGE}: exports SET_DEBUG_LEVEL, imports ${imports}, carries its manifest, version and extfiles")
