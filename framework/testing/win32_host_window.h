// What a plug-in host does with Win32 around embedded editors, for tests that run under
// Wine: parent windows to embed into, a look at the child windows an editor put there
// (size, shown or not), the host's message loop turned by hand, pointer messages sent to a
// window as the system would deliver them, and the key messages an editor handed back to
// its parent. [test thread] Header only; Windows only.
#pragma once

#undef NOGDI
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace brimholt::testing {

class Win32Display {
 public:
  struct Geometry {
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool operator==(const Geometry&) const = default;
  };
  // A key message a parent window received.
  struct ReceivedKey {
    HWND to = nullptr;
    UINT message = 0;
    WPARAM virtual_key = 0;
  };

  Win32Display() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Display::parent_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    registered_ = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  Win32Display(const Win32Display&) = delete;
  Win32Display& operator=(const Win32Display&) = delete;

  bool ok() const { return registered_; }
  // Turns the host's message loop until its queue is empty, or for at most 200 ms: a
  // thread timer whose work takes longer than its period is always due again.
  void sync() const {
    const ULONGLONG until = GetTickCount64() + 200;
    MSG message;
    while (GetTickCount64() < until && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // A shown top-level window with a client area of this size at (x, 0), to embed an editor in.
  HWND make_parent(unsigned width, unsigned height, int x = 0) const {
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer{0, 0, static_cast<LONG>(std::max(width, 1u)), static_cast<LONG>(std::max(height, 1u))};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND w = CreateWindowExW(0, kClass, L"host", style, x, 0, outer.right - outer.left, outer.bottom - outer.top,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (w != nullptr) ShowWindow(w, SW_SHOWNOACTIVATE);
    sync();
    return w;
  }
  void destroy(HWND window) const {
    DestroyWindow(window);
    sync();
  }

  // A window's direct child windows.
  std::vector<HWND> children(HWND of) const {
    sync();
    std::vector<HWND> out;
    for (HWND child = GetWindow(of, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      out.push_back(child);
    }
    return out;
  }

  std::optional<Geometry> geometry(HWND window) const {
    RECT client{};
    if (window == nullptr || !IsWindow(window) || !GetClientRect(window, &client)) return std::nullopt;
    return Geometry{client.right - client.left, client.bottom - client.top, IsWindowVisible(window) != FALSE};
  }

  // Pointer messages as the system delivers them to the window under the pointer, at
  // physical pixel positions in the window.
  void button(HWND to, bool press, int x, int y) const {
    const LPARAM at = MAKELPARAM(x, y);
    PostMessageW(to, WM_MOUSEMOVE, press ? 0 : MK_LBUTTON, at);
    PostMessageW(to, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, press ? MK_LBUTTON : 0, at);
  }
  // A key press and release as the system delivers them to the focused window.
  void key(HWND to, WPARAM virtual_key) const {
    PostMessageW(to, WM_KEYDOWN, virtual_key, 1);
    PostMessageW(to, WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001u));
  }

  // Key messages the test's parent windows received.
  static std::vector<ReceivedKey>& received_keys() {
    static std::vector<ReceivedKey> keys;
    return keys;
  }
  // Protocol errors have no Win32 counterpart: always 0.
  static int errors() { return 0; }

 private:
  static constexpr const wchar_t* kClass = L"BrimholtTestHostWindow";
  static LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
      received_keys().push_back({hwnd, message, wparam});
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  bool registered_ = false;
};

}  // namespace brimholt::testing
