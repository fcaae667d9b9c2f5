# Fails unless every file in FILES (Windows DLLs and programs) imports only DLLs that are part
# of Windows itself, as `objdump -p` lists them: a plug-in or program must run on a bare system
# with nothing installed beside it (no MinGW runtime DLL, no DLL of ours).
# usage: cmake -DOBJDUMP=<objdump> -DFILES=<file;...> -P check_imports.cmake
cmake_policy(SET CMP0057 NEW)

# The system DLLs our binaries may need: the kernel, the C runtime, and what the window
# shell, audio and MIDI back ends will use.
set(allowed
  kernel32.dll ntdll.dll msvcrt.dll user32.dll gdi32.dll opengl32.dll ole32.dll oleaut32.dll
  shell32.dll shlwapi.dll advapi32.dll winmm.dll avrt.dll uuid.dll dwmapi.dll imm32.dll
  comctl32.dll comdlg32.dll version.dll ws2_32.dll bcrypt.dll shcore.dll)

if(NOT OBJDUMP OR NOT FILES)
  message(FATAL_ERROR "check_imports.cmake: OBJDUMP and FILES are required")
endif()
set(failures 0)
foreach(file IN LISTS FILES)
  if(NOT EXISTS ${file})
    message(SEND_ERROR "${file} does not exist")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${OBJDUMP} -p ${file} failed: ${err}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names ${name})
    string(TOLOWER "${name}" lower)
    # The API sets (api-ms-win-*) are names of system DLLs too.
    if(NOT lower IN_LIST allowed AND NOT lower MATCHES "^api-ms-win-")
      message(SEND_ERROR "${file}: ${name} is not a Windows system DLL")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  if(NOT names)
    message(SEND_ERROR "${file}: objdump lists no imported DLL (not a Windows binary?)")
    math(EXPR failures "${failures} + 1")
  endif()
  get_filename_component(shown ${file} NAME)
  message(STATUS "${shown} imports: ${names}")
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} problem(s) with the imported DLLs")
endif()
