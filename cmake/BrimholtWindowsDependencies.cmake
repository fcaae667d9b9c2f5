# Third-party libraries of the Windows build (cmake/toolchain-mingw-w64-x86_64.cmake).
# Header-only ones come from the installed Debian -dev packages, through a folder holding
# only their own header folders (never the whole system include folder); the compiled ones
# (Dear ImGui, FreeType, kissfft, GoogleTest) were built for Windows from Debian's sources by
# scripts/setup_windows_deps. The targets carry the names the Linux build uses, so the rest
# of the tree links them the same way.

set(BRIMHOLT_WINDOWS_DEPS_DIR ${CMAKE_BINARY_DIR}/deps CACHE PATH
  "Folder of the Windows libraries scripts/setup_windows_deps built")
set(deps_prefix ${BRIMHOLT_WINDOWS_DEPS_DIR}/prefix)
if(NOT EXISTS ${deps_prefix}/.complete-1)
  message(FATAL_ERROR "No Windows libraries in ${deps_prefix}: run scripts/setup "
                      "(or scripts/setup_windows_deps ${BRIMHOLT_WINDOWS_DEPS_DIR})")
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# The installed Linux headers of the header-only libraries, one folder each.
set(system_headers ${CMAKE_BINARY_DIR}/system_headers)
file(MAKE_DIRECTORY ${system_headers})
foreach(folder nlohmann CLI spdlog fmt jack stb)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} not found; run scripts/setup")
  endif()
  if(NOT EXISTS ${system_headers}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${system_headers}/${folder} SYMBOLIC)
  endif()
endforeach()

function(brimholt_windows_interface name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "DEFINES;LIBS")
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${system_headers})
  set_target_properties(${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${system_headers})
  if(ARG_DEFINES)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
  endif()
  if(ARG_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARG_LIBS}")
  endif()
endfunction()

brimholt_windows_interface(nlohmann_json::nlohmann_json)
brimholt_windows_interface(CLI11::CLI11)
brimholt_windows_interface(fmt::fmt DEFINES FMT_HEADER_ONLY)
brimholt_windows_interface(spdlog::spdlog DEFINES SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL LIBS fmt::fmt)
set(JACK_HEADERS_INCLUDE_DIRS ${system_headers})
# stb's image reader and writer (PNG renders and their checks), by their own names as on Linux.
set(BRIMHOLT_STB_INCLUDE_DIR ${system_headers}/stb)

function(brimholt_windows_library name archive)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "INCLUDES;DEFINES;LIBS")
  if(NOT EXISTS ${deps_prefix}/lib/${archive})
    message(FATAL_ERROR "${deps_prefix}/lib/${archive} missing; run scripts/setup_windows_deps again")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set(includes)
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND includes ${deps_prefix}/include/${dir})
  endforeach()
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${deps_prefix}/lib/${archive}
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}")
  if(ARG_DEFINES)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}")
  endif()
  if(ARG_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARG_LIBS}")
  endif()
endfunction()

brimholt_windows_library(PkgConfig::FREETYPE libfreetype.a INCLUDES freetype2)
brimholt_windows_library(PkgConfig::IMGUI libimgui.a INCLUDES imgui
  DEFINES IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION "IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>"
          IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION "IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>"
  LIBS PkgConfig::FREETYPE)
brimholt_windows_library(PkgConfig::KISSFFT libkissfft-float.a INCLUDES kissfft DEFINES kiss_fft_scalar=float)
brimholt_windows_library(GTest::gtest libgtest.a INCLUDES . LIBS Threads::Threads)
brimholt_windows_library(GTest::gtest_main libgtest_main.a INCLUDES . LIBS GTest::gtest)
brimholt_windows_library(GTest::gmock libgmock.a INCLUDES . LIBS GTest::gtest)

set(BRIMHOLT_DEJAVU_SANS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS ${BRIMHOLT_DEJAVU_SANS})
  message(FATAL_ERROR "DejaVu Sans not found at ${BRIMHOLT_DEJAVU_SANS}; run scripts/setup")
endif()
