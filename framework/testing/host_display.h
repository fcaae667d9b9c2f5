// The host windows of this system's build for tests of embedded editors: X11 windows on a
// private Xvfb server on Linux, Win32 windows under Wine on Windows, behind one set of names
// (HostDisplay, HostWindow) and what the CLAP and VST3 interfaces call such a window.
// [test thread] Header only.
#pragma once

#include <cstdint>

#include "framework/clap/abi/ext/gui.h"
#include "framework/vst3/abi/view.h"

#ifdef _WIN32
#include "framework/testing/win32_host_window.h"
#else
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"
#endif

namespace brimholt::testing {

#ifdef _WIN32
using HostDisplay = Win32Display;
using HostWindow = HWND;
inline constexpr const char* kClapWindowApi = CLAP_WINDOW_API_WIN32;
inline constexpr const char* kVst3PlatformType = vst3::abi::kPlatformTypeHWND;
inline clap_window_t clap_window_for(HostWindow parent) {
  clap_window_t window{};
  window.api = kClapWindowApi;
  window.win32 = parent;
  return window;
}
inline void* vst3_parent_for(HostWindow parent) { return parent; }
#else
using HostDisplay = X11Display;
using HostWindow = Window;
inline constexpr const char* kClapWindowApi = CLAP_WINDOW_API_X11;
inline constexpr const char* kVst3PlatformType = vst3::abi::kPlatformTypeX11EmbedWindowID;
inline clap_window_t clap_window_for(HostWindow parent) {
  clap_window_t window{};
  window.api = kClapWindowApi;
  window.x11 = parent;
  return window;
}
inline void* vst3_parent_for(HostWindow parent) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); }
#endif

}  // namespace brimholt::testing
