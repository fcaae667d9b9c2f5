# Runs Qtractor's plug-in scanner on a list of .clap files (SCANNER, PLUGINS) and fails
# unless it lists each one: the scanner reads "CLAP:<path>" lines on standard input and
# prints "CLAP|<name>|...|<path>|<index>|..." for every plug-in it could create and
# initialize.
if(NOT EXISTS "${SCANNER}")
  message(FATAL_ERROR "Qtractor's plug-in scanner is missing at ${SCANNER}; scripts/setup installs qtractor")
endif()

set(request "")
foreach(plugin IN LISTS PLUGINS)
  if(NOT EXISTS "${plugin}")
    message(FATAL_ERROR "not built: ${plugin}")
  endif()
  string(APPEND request "CLAP:${plugin}\n")
endforeach()
string(RANDOM LENGTH 12 tag)
set(request_file "${CMAKE_CURRENT_BINARY_DIR}/qtractor_scan_${tag}.txt")
file(WRITE "${request_file}" "${request}")

execute_process(
  COMMAND "${SCANNER}"
  INPUT_FILE "${request_file}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 100)
file(REMOVE "${request_file}")
message(STATUS "scanner output:\n${listing}")
if(errors)
  message(STATUS "scanner messages:\n${errors}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the scanner failed: ${status}")
endif()

# Lines the scanner printed for plug-ins it created and initialized.
string(REPLACE "\n" ";" lines "${listing}")
set(listed "")
foreach(line IN LISTS lines)
  string(FIND "${line}" "CLAP|" prefix)
  if(prefix EQUAL 0)
    list(APPEND listed "${line}")
  endif()
endforeach()

set(missing "")
foreach(plugin IN LISTS PLUGINS)
  set(found FALSE)
  foreach(line IN LISTS listed)
    string(FIND "${line}" "|${plugin}|" at)
    if(NOT at EQUAL -1)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    list(APPEND missing "${plugin}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the scanner did not list: ${missing}")
endif()
list(LENGTH PLUGINS count)
message(STATUS "the scanner listed all ${count} plug-ins")
