# Runs TamselWin.exe with /DBG:3 on a fresh default simulated machine under
# wine (run by CTest with cmake -P) and reads its debug output, which wine
# prints for WINEDEBUG=+debugstr:
#   -DPROGRAM=TamselWin.exe -DWINE_RUN="script;prefix" -DSCRATCH=dir
# The trace lines ("\r\nMSG::..." and "\r\nERR::...") must reach the debug
# output, and nothing of them the standard streams.
foreach(variable IN ITEMS PROGRAM WINE_RUN SCRATCH)
  if(NOT ${variable})
    message(FATAL_ERROR "check_windows_trace: ${variable} is not given")
  endif()
endforeach()

string(RANDOM LENGTH 12 suffix)
set(root ${SCRATCH}/trace-${suffix})
file(MAKE_DIRECTORY ${root}/work ${root}/machine)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TAMSEL_SIM=${root}/machine WINEDEBUG=-all,+debugstr
          ${WINE_RUN} ${PROGRAM} /DBG:3 /S
  WORKING_DIRECTORY ${root}/work
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 300)
file(REMOVE_RECURSE ${root})

set(problems "")
if(NOT code STREQUAL "0")
  list(APPEND problems "exit code ${code}, not 0")
endif()
if(NOT err MATCHES "OutputDebugStringA \"\\\\r\\\\nMSG::CTamselDlg::OnInitDialog:[0-9]+:  Go m_bAutoMode = 1\"")
  list(APPEND problems "no message trace line of start-up in the debug output")
endif()
if(NOT err MATCHES "OutputDebugStringA \"\\\\r\\\\nMSG::CTamselDlg::InitDevProcess:[0-9]+: Scan584Dev")
  list(APPEND problems "no message trace line of the scan in the debug output")
endif()
if(NOT err MATCHES "OutputDebugStringA \"\\\\r\\\\nERR::CTamselDlg::LoadINIFile:")
  list(APPEND problems "no error trace line in the debug output")
endif()
string(REGEX REPLACE "[^\n]*:debugstr:[^\n]*\n?" "" streams "${out}${err}")
if(streams MATCHES "(MSG|ERR)::")
  list(APPEND problems "trace lines on the standard streams")
endif()
if(NOT out MATCHES "QOR584xFWUpgrade Success !")
  list(APPEND problems "the run did not end in success")
endif()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${PROGRAM} /DBG:3:\n  ${text}\n--- standard output:\n${out}\n--- standard error:\n${err}")
endif()
message(STATUS "${PROGRAM} /DBG:3 writes its trace to the debug output")
