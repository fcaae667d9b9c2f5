# brimholt_add_product(<lib> [TEST_ONLY] [BROKEN] [HEAVY_STATE <state.json>] [ID <id>]
#                      [CLAP_ENTRY <file>])
#
# Turns one product library (a static library whose sources define the product's
# plug-in description) into its three deliverables:
#   <lib>.clap                                   CLAP plug-in
#   <lib>.vst3/Contents/x86_64-linux/<lib>.so    VST3 bundle
#   <lib>_standalone                             console program (JACK or dummy audio)
# and in the Windows build (WIN32):
#   <lib>.clap                                   a DLL exporting clap_entry
#   <lib>.vst3/Contents/x86_64-win/<lib>.vst3    a DLL exporting GetPluginFactory, InitDll, ExitDll
#   <lib>_standalone.exe                         console program (dummy audio)
# This is the only place that knows the shapes of the deliverables. Products built
# with TEST_ONLY (framework test products, deliberately broken fixtures) land under
# the build's test_products/ folder instead of out/ and are never installed.
#
# Every product is recorded in the global property BRIMHOLT_PRODUCTS (or
# BRIMHOLT_TEST_PRODUCTS), which the host-scanner and torture tests and the benchmarks
# read. BROKEN (with TEST_ONLY) marks a deliberately broken fixture: it is recorded in
# BRIMHOLT_BROKEN_PRODUCTS instead, so the suites that every product must pass leave it out.
# A fuzz build (-DBRIMHOLT_FUZZ=ON, cmake/BrimholtFuzz.cmake) gives every recorded product
# its fuzz targets; fuzz fixtures add themselves to BRIMHOLT_FUZZ_FIXTURES.
#
# HEAVY_STATE names a plug-in state (JSON, as hosts store it; relative to the calling
# CMakeLists.txt) that makes the product work hardest; the torture suite runs its
# state-dependent checks from it too and the benchmarks time it beside the default state.
# Its path is recorded in BRIMHOLT_HEAVY_STATE_<lib>.
#
# ID is the product's short id ("eq"; default: <lib> without "brimholt_"). The product
# library gets it as BRIMHOLT_PRODUCT_ID for its description; every product but the broken
# fixtures is listed as "<id> <lib> <standalone program>" in the build's products.txt,
# which scripts/run reads.
#
# CLAP_ENTRY (broken fixtures only) replaces the framework's clap_entry.cpp in the .clap
# with a source of the fixture's own, for faults that sit between the host and the wrapper.
#
# With tests on, every product also gets <lib>_editor_layout and, unless TEST_ONLY,
# <lib>_editor_windows (BrimholtEditorTests.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/BrimholtEditorTests.cmake)

set(BRIMHOLT_FRAMEWORK_DIR ${CMAKE_CURRENT_LIST_DIR}/../framework)
get_filename_component(BRIMHOLT_FRAMEWORK_DIR ${BRIMHOLT_FRAMEWORK_DIR} ABSOLUTE)

function(brimholt_add_product lib)
  cmake_parse_arguments(ARG "TEST_ONLY;BROKEN" "HEAVY_STATE;ID;CLAP_ENTRY" "" ${ARGN})
  if(ARG_ID)
    set(id ${ARG_ID})
  else()
    string(REGEX REPLACE "^brimholt_" "" id ${lib})
  endif()
  target_compile_definitions(${lib} PRIVATE BRIMHOLT_PRODUCT_ID="${id}")
  set(clap_entry ${BRIMHOLT_FRAMEWORK_DIR}/clap/clap_entry.cpp)
  if(ARG_CLAP_ENTRY)
    if(NOT ARG_BROKEN)
      message(FATAL_ERROR "brimholt_add_product(${lib}): CLAP_ENTRY is for broken fixtures only")
    endif()
    get_filename_component(clap_entry ${ARG_CLAP_ENTRY} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_BROKEN)
    set(root ${CMAKE_BINARY_DIR}/test_products)
    set_property(GLOBAL APPEND PROPERTY BRIMHOLT_BROKEN_PRODUCTS ${lib})
  elseif(ARG_TEST_ONLY)
    set(root ${CMAKE_BINARY_DIR}/test_products)
    set_property(GLOBAL APPEND PROPERTY BRIMHOLT_TEST_PRODUCTS ${lib})
  else()
    set(root ${BRIMHOLT_OUTPUT_DIR})
    set_property(GLOBAL APPEND PROPERTY BRIMHOLT_PRODUCTS ${lib})
  endif()
  if(ARG_HEAVY_STATE)
    get_filename_component(heavy ${ARG_HEAVY_STATE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${heavy})
      message(FATAL_ERROR "brimholt_add_product(${lib}): no heavy state file ${heavy}")
    endif()
    set_property(GLOBAL PROPERTY BRIMHOLT_HEAVY_STATE_${lib} ${heavy})
  endif()

  # CLAP: a module named <lib>.clap exporting clap_entry only.
  if(TARGET brimholt_framework_clap)
    set(clap ${lib}_clap)
    add_library(${clap} MODULE ${clap_entry})
    target_link_libraries(${clap} PRIVATE ${lib} brimholt_framework_clap brimholt_warnings)
    set_target_properties(${clap} PROPERTIES
      PREFIX "" SUFFIX ".clap" OUTPUT_NAME ${lib}
      LIBRARY_OUTPUT_DIRECTORY ${root}/clap)
    brimholt_export_only(${clap} ${BRIMHOLT_FRAMEWORK_DIR}/clap/exports.map)
    set_property(GLOBAL PROPERTY BRIMHOLT_CLAP_PATH_${lib} ${root}/clap/${lib}.clap)
  endif()

  # VST3: a bundle folder with the shared object inside.
  if(TARGET brimholt_framework_vst3)
    set(vst3 ${lib}_vst3)
    add_library(${vst3} MODULE ${BRIMHOLT_FRAMEWORK_DIR}/vst3/vst3_entry.cpp)
    target_link_libraries(${vst3} PRIVATE ${lib} brimholt_framework_vst3 brimholt_warnings)
    if(WIN32)
      set(vst3_suffix .vst3)
      set(vst3_arch x86_64-win)
    else()
      set(vst3_suffix .so)
      set(vst3_arch x86_64-linux)
    endif()
    set_target_properties(${vst3} PROPERTIES
      PREFIX "" SUFFIX ${vst3_suffix} OUTPUT_NAME ${lib}
      LIBRARY_OUTPUT_DIRECTORY ${root}/vst3/${lib}.vst3/Contents/${vst3_arch})
    brimholt_export_only(${vst3} ${BRIMHOLT_FRAMEWORK_DIR}/vst3/exports.map)
    set_property(GLOBAL PROPERTY BRIMHOLT_VST3_PATH_${lib} ${root}/vst3/${lib}.vst3)
  endif()

  # Standalone program.
  set(standalone ${lib}_standalone)
  add_executable(${standalone} ${BRIMHOLT_FRAMEWORK_DIR}/standalone/standalone_entry.cpp)
  target_link_libraries(${standalone} PRIVATE ${lib} brimholt_framework_standalone brimholt_warnings)
  set_target_properties(${standalone} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${root}/bin)
  set_property(GLOBAL PROPERTY BRIMHOLT_STANDALONE_PATH_${lib} ${root}/bin/${lib}_standalone${CMAKE_EXECUTABLE_SUFFIX})
  if(NOT ARG_BROKEN)
    set_property(GLOBAL APPEND_STRING PROPERTY BRIMHOLT_PRODUCTS_LIST
      "${id} ${lib} ${root}/bin/${lib}_standalone${CMAKE_EXECUTABLE_SUFFIX}\n")
  endif()

  # Its editor's layout test (broken fixtures have no editor worth laying out).
  if(NOT ARG_BROKEN)
    set(layout_state "")
    if(ARG_HEAVY_STATE)
      set(layout_state ${heavy})
    endif()
    brimholt_add_editor_layout_test(${lib} "${layout_state}")
  endif()
  if(NOT ARG_TEST_ONLY)
    brimholt_add_editor_windows_test(${lib})
  endif()
endfunction()

# A plug-in module exports only its entry points. ELF: the version script lists them. PE:
# the entry points are marked dllexport in their sources, which alone decides what a DLL
# exports; symbols of the static libraries linked in stay inside.
function(brimholt_export_only target version_script)
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${version_script} -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  endif()
endfunction()

# brimholt_write_product_manifest()
#
# Called once from the top-level CMakeLists.txt after every product was added. Writes
# <build>/brimholt_products.cmake: for every registered product its built .clap, VST3
# bundle and standalone program, and the CLAP render tool, so that another build of this
# tree (the Windows build compares its plug-ins with the Linux ones) finds them without
# knowing the layouts.
function(brimholt_write_product_manifest)
  brimholt_registered_products(products)
  set(text "# Generated by brimholt_write_product_manifest(): the deliverables of this build.\n")
  string(APPEND text "set(BRIMHOLT_MANIFEST_PRODUCTS \"${products}\")\n")
  foreach(lib IN LISTS products)
    foreach(kind CLAP VST3 STANDALONE)
      get_property(path GLOBAL PROPERTY BRIMHOLT_${kind}_PATH_${lib})
      string(APPEND text "set(BRIMHOLT_MANIFEST_${kind}_${lib} \"${path}\")\n")
    endforeach()
  endforeach()
  if(TARGET brimholt_clap_render)
    string(APPEND text "set(BRIMHOLT_MANIFEST_CLAP_RENDER \"$<TARGET_FILE:brimholt_clap_render>\")\n")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/brimholt_products.cmake CONTENT "${text}")
endfunction()

# The build's products.txt, written once every product has been added.
function(brimholt_write_products_list)
  get_property(list GLOBAL PROPERTY BRIMHOLT_PRODUCTS_LIST)
  file(WRITE ${CMAKE_BINARY_DIR}/products.txt "${list}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brimholt_write_products_list)

# brimholt_registered_products(<var> [CLAP|VST3])
#
# Sets <var> to every product and test product added so far that has a .clap (or, with
# VST3, a VST3 bundle), broken fixtures left out, in the order they were added: the list the
# suites and benchmarks that every product goes through iterate.
function(brimholt_registered_products var)
  set(format CLAP)
  if(ARGC GREATER 1)
    set(format ${ARGV1})
  endif()
  get_property(products GLOBAL PROPERTY BRIMHOLT_PRODUCTS)
  get_property(test_products GLOBAL PROPERTY BRIMHOLT_TEST_PRODUCTS)
  set(result)
  foreach(lib IN LISTS products test_products)
    get_property(path GLOBAL PROPERTY BRIMHOLT_${format}_PATH_${lib})
    if(path)
      list(APPEND result ${lib})
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# brimholt_use_built_plugin(<test target> <lib> CLAP|VST3 <define> <test host target>)
#
# Lets a test program drive <lib>'s built plug-in of one format through that format's test
# host: links the host, defines <define> as the plug-in's path (a string literal) and builds
# the plug-in first. brimholt_use_clap_plugin and brimholt_use_vst3_bundle call it. Call it
# after brimholt_add_product(<lib>).
function(brimholt_use_built_plugin target lib format define host)
  get_property(path GLOBAL PROPERTY BRIMHOLT_${format}_PATH_${lib})
  if(NOT path)
    message(FATAL_ERROR "${lib} has no ${format} plug-in to test (call it after brimholt_add_product)")
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${path}")
  target_link_libraries(${target} PRIVATE ${host})
  string(TOLOWER ${format} suffix)
  add_dependencies(${target} ${lib}_${suffix})
endfunction()

# brimholt_add_product_tests(<lib> [NAME <name>] SOURCES <file>... [LINK <target>...]
#                            [LABEL <label> | LABEL NONE] [WINDOWS <file>...])
#
# One test program of a product: <lib>_tests (<lib>_<name>_tests with NAME) built from the
# product's own test sources and linked with the product library, the product test kit
# (framework/testing/kit/product_kit.h), the LINK targets and GoogleTest's main. The paths of
# the product's built .clap and .vst3 bundle are defined for the kit's drivers
# (BRIMHOLT_CLAP_PLUGIN_PATH, BRIMHOLT_VST3_BUNDLE_PATH) and both are built first. The tests
# are registered with gtest_discover_tests, labelled sanitize unless LABEL says otherwise
# (NONE: no label, for programs the sanitizer passes must leave out).
#
# WINDOWS names the sources the Windows build (BRIMHOLT_WINE_TESTS) makes the same program
# from, run under Wine against the product's Windows .clap and .vst3: at least the product's
# kit table (its *_formats_test.cpp). The Windows build leaves out programs without WINDOWS,
# and the Linux build ignores it. Every product the Windows build registers needs one such
# program (brimholt_add_wine_tests checks). A product's tests/CMakeLists.txt makes this call
# before the Linux-only part (`if(NOT BRIMHOLT_BUILD_TESTS) return()`).
# Call it after brimholt_add_product(<lib>).
function(brimholt_add_product_tests lib)
  cmake_parse_arguments(ARG "" "NAME;LABEL" "SOURCES;LINK;WINDOWS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "brimholt_add_product_tests(${lib}): no SOURCES")
  endif()
  if(ARG_NAME)
    set(exe ${lib}_${ARG_NAME}_tests)
  else()
    set(exe ${lib}_tests)
  endif()
  set(sources ${ARG_SOURCES})
  if(BRIMHOLT_WINE_TESTS)
    if(NOT ARG_WINDOWS)
      return()
    endif()
    set(sources ${ARG_WINDOWS})
    set_property(GLOBAL APPEND PROPERTY BRIMHOLT_WINDOWS_TESTS_${lib} ${exe})
  endif()
  add_executable(${exe} ${sources})
  # The kit first: it calls the product's description, which the product library defines.
  target_link_libraries(${exe} PRIVATE brimholt_product_kit ${lib} ${ARG_LINK} GTest::gtest_main brimholt_warnings)
  get_property(clap GLOBAL PROPERTY BRIMHOLT_CLAP_PATH_${lib})
  if(clap AND COMMAND brimholt_use_clap_plugin)
    brimholt_use_clap_plugin(${exe} ${lib})
  endif()
  get_property(bundle GLOBAL PROPERTY BRIMHOLT_VST3_PATH_${lib})
  if(bundle AND COMMAND brimholt_use_vst3_bundle)
    brimholt_use_vst3_bundle(${exe} ${lib})
  endif()
  if(BRIMHOLT_WINE_TESTS)
    # Each program starts a Wine process to list its tests; the first may make the prefix.
    gtest_discover_tests(${exe} TEST_PREFIX "wine." DISCOVERY_TIMEOUT 120 PROPERTIES LABELS wine)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL sanitize)
  endif()
  if(ARG_LABEL STREQUAL "NONE")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABEL})
  endif()
endfunction()
