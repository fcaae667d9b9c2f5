# brimholt_add_editor_layout_test(<lib> [<heavy state file>])
#
# The layout test of a product's editor (framework/testing/editor_layout_main.cpp): headless
# frames at the smallest accepted size, 1600 x 900 and 2560 x 1440, from the default state and
# from the heavy state when there is one, find no overlapping or cut text and no control out of
# reach. brimholt_add_product calls it for every product with tests on.

function(brimholt_add_editor_layout_test lib heavy)
  if(NOT BRIMHOLT_BUILD_TESTS OR NOT TARGET GTest::gtest)
    return()
  endif()
  set(exe ${lib}_editor_layout_test)
  add_executable(${exe} ${BRIMHOLT_FRAMEWORK_DIR}/testing/editor_layout_main.cpp)
  target_link_libraries(${exe} PRIVATE ${lib} brimholt_framework_gui_testing GTest::gtest brimholt_warnings)
  add_test(NAME ${lib}_editor_layout COMMAND ${exe} ${heavy})
  set_property(TEST ${lib}_editor_layout APPEND PROPERTY LABELS layout sanitize)
endfunction()
