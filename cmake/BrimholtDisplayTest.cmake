# Tests that need an X display. Each test runs against a private Xvfb server that
# framework/testing/with_xvfb.sh starts on a free display number and stops afterwards, so
# parallel runs (ctest -j, several checkouts on one machine, CI without an X server) never
# share or collide on a display.
#
#   brimholt_add_display_test(NAME <name> COMMAND <command> [args...])
#     add_test() whose command runs under the wrapper.
#
#   brimholt_discover_display_tests(<gtest target> [SANITIZE])
#     gtest_discover_tests() for a GoogleTest executable whose tests all need a display:
#     every discovered test runs under the wrapper (listing the tests needs no display).
#     SANITIZE also labels them "sanitize", so the sanitizer pass of scripts/test runs them.
#
# Both label the tests "display" (ctest -L display runs only them, -LE display skips them).
# The GL driver keeps caches that LeakSanitizer reports as leaks, so leak checking is off
# for display tests in sanitizer builds; the address and undefined-behaviour checks stay on.

set(BRIMHOLT_WITH_XVFB ${PROJECT_SOURCE_DIR}/framework/testing/with_xvfb.sh)

set(BRIMHOLT_DISPLAY_TEST_ASAN_OPTIONS "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")

function(brimholt_add_display_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME" "COMMAND")
  if(NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "brimholt_add_display_test: NAME and COMMAND are required")
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${BRIMHOLT_WITH_XVFB} ${ARG_COMMAND})
  set_property(TEST ${ARG_NAME} APPEND PROPERTY LABELS display)
  if(BRIMHOLT_SANITIZE)
    set_property(TEST ${ARG_NAME} APPEND PROPERTY ENVIRONMENT ${BRIMHOLT_DISPLAY_TEST_ASAN_OPTIONS})
  endif()
endfunction()

function(brimholt_discover_display_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SANITIZE" "" "")
  set(labels display)
  if(ARG_SANITIZE)
    list(APPEND labels sanitize)
  endif()
  set(properties "LABELS \"${labels}\"")
  if(BRIMHOLT_SANITIZE)
    string(APPEND properties " ENVIRONMENT \"${BRIMHOLT_DISPLAY_TEST_ASAN_OPTIONS}\"")
  endif()
  # gtest_discover_tests runs the tests (and the listing) through the target's emulator.
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${BRIMHOLT_WITH_XVFB})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS)
  # gtest_discover_tests cannot pass a list-valued property such as two labels; set the
  # properties from a file ctest reads after the discovered tests.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_display_properties.cmake)
  file(WRITE ${script}
    "foreach(test IN LISTS ${target}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ${properties})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
