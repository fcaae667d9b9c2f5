# Tests that need an X display. Each test runs against a private Xvfb server that
# framework/testing/with_xvfb.sh starts on a free display number and stops afterwards, so
# parallel runs (ctest -j, several checkouts on one machine, CI without an X server) never
# share or collide on a display.
#
#   brimholt_add_display_test(NAME <name> COMMAND <command> [args...])
#     add_test() whose command runs under the wrapper.
#
#   brimholt_discover_display_tests(<gtest target> [gtest_discover_tests options...])
#     gtest_discover_tests() for a GoogleTest executable whose tests all need a display:
#     every discovered test runs under the wrapper (listing the tests needs no display).
#
# Both label the tests "display" (ctest -L display runs only them, -LE display skips them).

set(BRIMHOLT_WITH_XVFB ${PROJECT_SOURCE_DIR}/framework/testing/with_xvfb.sh)

function(brimholt_add_display_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME" "COMMAND")
  if(NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "brimholt_add_display_test: NAME and COMMAND are required")
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${BRIMHOLT_WITH_XVFB} ${ARG_COMMAND})
  set_property(TEST ${ARG_NAME} APPEND PROPERTY LABELS display)
endfunction()

function(brimholt_discover_display_tests target)
  # gtest_discover_tests runs the tests (and the listing) through the target's emulator.
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${BRIMHOLT_WITH_XVFB})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS display ${ARGN})
endfunction()
