# Third-party libraries, all from Debian packages installed by scripts/setup.
# Nothing is downloaded here.

if(WIN32)
  include(BrimholtWindowsDependencies)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)

pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(JACK_HEADERS REQUIRED jack)

if(BRIMHOLT_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
endif()
if(BRIMHOLT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

set(BRIMHOLT_DEJAVU_SANS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS ${BRIMHOLT_DEJAVU_SANS})
  message(FATAL_ERROR "DejaVu Sans not found at ${BRIMHOLT_DEJAVU_SANS}; run scripts/setup")
endif()
