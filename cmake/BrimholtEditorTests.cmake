# The editor tests brimholt_add_product registers for every product with tests on.
#
# brimholt_add_editor_layout_test(<lib> [<heavy state file>])
#
# The layout test of a product's editor (framework/testing/editor_layout_main.cpp): headless
# frames at the smallest accepted size, 1600 x 900 and 2560 x 1440, from the default state and
# from the heavy state when there is one, find no overlapping or cut text and no control out of
# reach.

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

# brimholt_add_editor_windows_test(<lib>)
#
# <lib>_editor_windows (framework/testing/editor_windows_main.cpp), on a private X server: the
# standalone program opens the editor in a window of its own, and the built .clap and VST3
# bundle open it as a child of a host's window at its stored size, never below its minimum.
# The drawn windows are kept under <build>/editor_windows/ for review. A product without an
# editor window skips it.
function(brimholt_add_editor_windows_test lib)
  if(NOT BRIMHOLT_BUILD_TESTS OR NOT TARGET GTest::gtest OR NOT TARGET brimholt_standalone_test_support
     OR NOT TARGET brimholt_vst3_test_host OR NOT TARGET brimholt_clap_test_host)
    return()
  endif()
  set(exe ${lib}_editor_windows_test)
  add_executable(${exe} ${BRIMHOLT_FRAMEWORK_DIR}/testing/editor_windows_main.cpp)
  brimholt_use_built_plugin(${exe} ${lib} CLAP BRIMHOLT_CLAP_PLUGIN_PATH brimholt_clap_test_host)
  brimholt_use_built_plugin(${exe} ${lib} VST3 BRIMHOLT_VST3_BUNDLE_PATH brimholt_vst3_test_host)
  target_compile_definitions(${exe} PRIVATE BRIMHOLT_STANDALONE_PATH="$<TARGET_FILE:${lib}_standalone>")
  add_dependencies(${exe} ${lib}_standalone)
  # The GUI layer for the test's own use of it: a product without an editor does not link it.
  target_link_libraries(${exe} PRIVATE
    ${lib} brimholt_framework_gui brimholt_framework_window brimholt_framework_testing
    brimholt_standalone_test_support PkgConfig::X11 GTest::gtest brimholt_warnings)
  set(artifacts ${CMAKE_BINARY_DIR}/editor_windows)
  file(MAKE_DIRECTORY ${artifacts})
  brimholt_add_display_test(NAME ${lib}_editor_windows COMMAND $<TARGET_FILE:${exe}> ${artifacts})
endfunction()

# brimholt_add_editor_render_tests(<lib> SOURCES <file>... [LINK <target>...])
#
# A product's own offscreen renders of its editor (its sizes, its windows and drawers open),
# on a private X server: the program <lib>_display_tests, linked with the product library,
# the render helper (framework/testing/editor_render.h), the window layer and the offline
# host; BRIMHOLT_TEST_ARTIFACTS names the folder its PNGs go to
# (<build>/<product>/tests/artifacts), kept for review.
function(brimholt_add_editor_render_tests lib)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  if(NOT BRIMHOLT_BUILD_TESTS OR NOT TARGET GTest::gtest_main)
    return()
  endif()
  set(exe ${lib}_display_tests)
  set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/artifacts)
  file(MAKE_DIRECTORY ${artifacts})
  add_executable(${exe} ${ARG_SOURCES})
  target_compile_definitions(${exe} PRIVATE BRIMHOLT_TEST_ARTIFACTS="${artifacts}")
  target_link_libraries(${exe} PRIVATE
    ${lib} ${ARG_LINK} brimholt_editor_render_testing brimholt_framework_window brimholt_framework_testing
    PkgConfig::IMGUI GTest::gtest_main brimholt_warnings)
  brimholt_discover_display_tests(${exe})
endfunction()
