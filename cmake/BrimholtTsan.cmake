# The ThreadSanitizer pass builds only the test programs whose tests carry the label "tsan"
# (threaded stress tests), not the whole tree: scripts/test builds the target
# brimholt_tsan_tests in a -DBRIMHOLT_SANITIZE=thread build and runs `ctest -L tsan` there.
#
# brimholt_tsan_tests(<target>...)
#   Marks test programs that hold tests labelled tsan; call it beside gtest_discover_tests.

add_custom_target(brimholt_tsan_tests)

function(brimholt_tsan_tests)
  add_dependencies(brimholt_tsan_tests ${ARGN})
endfunction()
