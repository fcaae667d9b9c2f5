# Fuzz targets (libFuzzer), built only with -DBRIMHOLT_FUZZ=ON by clang in a build tree of
# their own (scripts/test configures build/fuzz). Every source of that tree is compiled with
# coverage instrumentation and AddressSanitizer + UndefinedBehaviorSanitizer, so the product
# libraries the targets link are checked as they run.
#
# brimholt_add_fuzz_targets(), called once every product has been added, gives each product
# (BRIMHOLT_PRODUCTS, BRIMHOLT_TEST_PRODUCTS and the fuzz fixtures in BRIMHOLT_FUZZ_FIXTURES)
#   <lib>_fuzz_state       bytes as the host's state chunk, then one processed block
#   <lib>_fuzz_preset      bytes as a preset file, read and recalled
#   <lib>_fuzz_param_text  bytes as typed text, through every parameter's text-to-value
# and adds the shared parsers' targets (editor-state field, CLAP and VST3 stream readers).
# Each target is a test labelled "fuzz": it replays its regression folder, then fuzzes for
# BRIMHOLT_FUZZ_SECONDS from its seeds (framework/testing/fuzz/run_fuzz.sh).

if(NOT BRIMHOLT_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "BRIMHOLT_FUZZ needs clang (configure with CC=clang CXX=clang++)")
endif()

set(BRIMHOLT_FUZZ_SECONDS 8 CACHE STRING "Seconds each fuzz target runs in its test")
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
  -fno-sanitize-recover=undefined -gline-tables-only)
add_link_options(-fsanitize=address,undefined)

set(BRIMHOLT_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/../framework/testing/fuzz)
get_filename_component(BRIMHOLT_FUZZ_DIR ${BRIMHOLT_FUZZ_DIR} ABSOLUTE)

# One fuzz target and its test. kind: product (the target writes its own seeds) or parser;
# expect: pass, or find for a planted-fault fixture.
function(brimholt_fuzz_target name source corpus_name kind expect)
  add_executable(${name} ${source})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE brimholt_warnings)
  set_property(GLOBAL APPEND PROPERTY BRIMHOLT_FUZZ_TARGETS ${name})
  add_test(NAME ${name}
    COMMAND ${BRIMHOLT_FUZZ_DIR}/run_fuzz.sh $<TARGET_FILE:${name}> ${kind} ${expect}
      ${BRIMHOLT_FUZZ_SECONDS} ${BRIMHOLT_FUZZ_DIR}/corpus/${corpus_name}
      ${BRIMHOLT_FUZZ_DIR}/regressions/${corpus_name} ${CMAKE_BINARY_DIR}/fuzz/${name})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()

function(brimholt_add_fuzz_targets)
  get_property(products GLOBAL PROPERTY BRIMHOLT_PRODUCTS)
  get_property(test_products GLOBAL PROPERTY BRIMHOLT_TEST_PRODUCTS)
  get_property(fixtures GLOBAL PROPERTY BRIMHOLT_FUZZ_FIXTURES)
  set(all_kinds state preset param_text)
  foreach(lib IN LISTS products test_products fixtures)
    set(expect pass)
    set(kinds ${all_kinds})
    if(lib IN_LIST fixtures)
      # A fixture's fault sits in its state; only that target must find it.
      set(expect find)
      set(kinds state)
    endif()
    get_property(heavy GLOBAL PROPERTY BRIMHOLT_HEAVY_STATE_${lib})
    foreach(kind IN LISTS kinds)
      set(name ${lib}_fuzz_${kind})
      brimholt_fuzz_target(${name} ${BRIMHOLT_FUZZ_DIR}/product_fuzz_${kind}.cpp ${lib}/${kind} product ${expect})
      target_sources(${name} PRIVATE ${BRIMHOLT_FUZZ_DIR}/product_fuzz.cpp)
      target_link_libraries(${name} PRIVATE ${lib} brimholt_framework_testing brimholt_core_session)
      list(FIND all_kinds ${kind} seed_kind)
      target_compile_definitions(${name} PRIVATE BRIMHOLT_FUZZ_SEED_KIND=${seed_kind})
      if(heavy)
        target_compile_definitions(${name} PRIVATE BRIMHOLT_FUZZ_HEAVY_STATE="${heavy}")
      endif()
    endforeach()
  endforeach()

  brimholt_fuzz_target(brimholt_fuzz_editor_state ${BRIMHOLT_FUZZ_DIR}/fuzz_editor_state.cpp editor_state parser pass)
  target_link_libraries(brimholt_fuzz_editor_state PRIVATE brimholt_framework_plugin)
  brimholt_fuzz_target(brimholt_fuzz_clap_stream ${BRIMHOLT_FUZZ_DIR}/fuzz_clap_stream.cpp clap_stream parser pass)
  target_link_libraries(brimholt_fuzz_clap_stream PRIVATE brimholt_framework_clap)
  brimholt_fuzz_target(brimholt_fuzz_vst3_stream ${BRIMHOLT_FUZZ_DIR}/fuzz_vst3_stream.cpp vst3_stream parser pass)
  target_link_libraries(brimholt_fuzz_vst3_stream PRIVATE brimholt_framework_vst3)

  get_property(targets GLOBAL PROPERTY BRIMHOLT_FUZZ_TARGETS)
  add_custom_target(brimholt_fuzz_targets DEPENDS ${targets})
endfunction()
