# The ThreadSanitizer pass builds only the test programs whose tests run there (threaded
# stress tests), not the whole tree: scripts/test builds the target brimholt_tsan_tests in a
# -DBRIMHOLT_SANITIZE=thread build and runs `ctest -L tsan` there.
#
# brimholt_tsan_tests(<target>... [LABELS <label>...])
#   Marks GoogleTest programs for the ThreadSanitizer pass: brimholt_tsan_tests builds
#   them, and every test gtest_discover_tests found in them (its default TEST_LIST,
#   <target>_TESTS) gets the labels "tsan" and LABELS (default: sanitize, so the
#   AddressSanitizer pass runs them too), in place of those gtest_discover_tests gave.
#   Call it after gtest_discover_tests, in the same CMakeLists.txt.
#   (gtest_discover_tests cannot pass two labels itself: PROPERTIES LABELS "sanitize;tsan"
#   reaches ctest as the label sanitize alone, and ctest cannot add one afterwards.)

add_custom_target(brimholt_tsan_tests)

function(brimholt_tsan_tests)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "LABELS")
  if(NOT ARG_LABELS)
    set(ARG_LABELS sanitize)
  endif()
  list(APPEND ARG_LABELS tsan)
  add_dependencies(brimholt_tsan_tests ${ARG_UNPARSED_ARGUMENTS})
  foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
    # ctest reads this after the discovered tests (include files run in the order added).
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_tsan_labels.cmake)
    file(WRITE ${script}
      "foreach(test IN LISTS ${target}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABELS}\")\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endforeach()
endfunction()
