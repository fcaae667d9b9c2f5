# Compiler settings shared by every target of ours.

add_library(brimholt_warnings INTERFACE)
target_compile_options(brimholt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough -Werror
  # GCC 12 reports false positives of these inside libstdc++ (clang has no such options).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-stringop-overflow -Wno-array-bounds>)

# Floating point: no fast-math, no contraction, so the single-precision figures the
# signal paths are built around come out the same on every machine.
add_library(brimholt_dsp_flags INTERFACE)
target_compile_options(brimholt_dsp_flags INTERFACE -ffp-contract=off -fno-fast-math)

# Plug-in binaries export only their entry points; everything else is hidden.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# The sanitizer builds keep compressed line tables only: their reports need file and line,
# not types and locals, and with full debug information every instrumented program passed
# 100 MB (some 30 GB for the address-sanitizer build).
if(NOT BRIMHOLT_SANITIZE STREQUAL "")
  add_compile_options(-g1 -gz)
  add_link_options(-gz)
endif()

if(BRIMHOLT_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(BRIMHOLT_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT BRIMHOLT_SANITIZE STREQUAL "")
  message(FATAL_ERROR "BRIMHOLT_SANITIZE must be empty, address or thread (got '${BRIMHOLT_SANITIZE}')")
endif()

# Every source includes from the repository root: "framework/plugin/param.h",
# "brimholt_core/src/meter/output_meter.h".
set(BRIMHOLT_INCLUDE_ROOT ${PROJECT_SOURCE_DIR})
