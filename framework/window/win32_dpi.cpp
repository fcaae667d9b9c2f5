#undef NOGDI
#include <windows.h>

#include "framework/window/win32_dpi.h"

#include <cstdint>

namespace brimholt::window {

namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE(_V2) and PROCESS_PER_MONITOR_DPI_AWARE.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kMonitorDpiEffective = 0;

using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using SetProcessDpiAwareFn = BOOL(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <typename Fn>
Fn system_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryW(module);  // shcore is not always loaded yet
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

unsigned dpi_for_monitor(HMONITOR monitor) {
  static const auto get = system_function<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (get != nullptr && monitor != nullptr && SUCCEEDED(get(monitor, kMonitorDpiEffective, &x, &y)) && x > 0) {
    return x;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : kDefaultDpi;
}

}  // namespace

void make_process_dpi_aware() {
  if (auto set = system_function<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (set(kPerMonitorAwareV2) || set(kPerMonitorAware)) return;
  }
  if (auto set = system_function<SetProcessDpiAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (SUCCEEDED(set(kProcessPerMonitorDpiAware))) return;
  }
  if (auto set = system_function<SetProcessDpiAwareFn>(L"user32.dll", "SetProcessDPIAware")) set();
}

unsigned dpi_for_window(HWND window) {
  static const auto get = system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr) {
    if (const UINT dpi = get(window); dpi > 0) return dpi;
  }
  return dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

unsigned dpi_for_point(POINT point) { return dpi_for_monitor(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY)); }

RECT outer_rect_for_client(int width, int height, DWORD style, DWORD ex_style, unsigned dpi) {
  static const auto adjust = system_function<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  RECT rect{0, 0, width, height};
  if (adjust == nullptr || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return rect;
}

}  // namespace brimholt::window
