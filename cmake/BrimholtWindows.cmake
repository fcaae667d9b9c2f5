# The Windows build (configured with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake;
# scripts/test does it in build/windows). It builds every product's deliverables and the test
# programs that check them under Wine: the CLAP and VST3 host tests and the torture suite of
# every registered product, and the Wine suite (framework/testing/wine). Every test carries
# the label "wine". The Linux test suites, the benchmarks and the editor windows are not part
# of it.

# Tests and benchmarks of the Linux build stay out; the Wine suite takes their place.
set(BRIMHOLT_BUILD_TESTS OFF)
set(BRIMHOLT_BUILD_BENCH OFF)
set(BRIMHOLT_WINE_TESTS ON)

# Test programs run through Wine in a private prefix under the build folder, made on first
# use (framework/testing/wine/run_wine.sh). Test lists are read when ctest runs, not after
# each link, so building needs no Wine.
set(BRIMHOLT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix the Windows tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/framework/testing/wine/run_wine.sh ${BRIMHOLT_WINE_PREFIX})
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# A Linux build of this tree (configured and built) to compare the Windows plug-ins with; the
# Wine suite leaves those comparisons out without it.
set(BRIMHOLT_LINUX_BUILD_DIR "" CACHE PATH "Linux build folder of this tree, for the Linux/Windows comparisons")

set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LABELS wine)

# windows.h (which spdlog's headers include everywhere) without its min/max macros, the GDI
# declarations (macros such as TRANSPARENT and ERROR clash with our names) and rarely used
# parts; the wide-character calls by default. A platform file that needs GDI (the Win32
# window shell) undefines NOGDI before including windows.h.
add_compile_definitions(NOMINMAX NOGDI WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
