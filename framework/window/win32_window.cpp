// The Win32 editor window: a top-level window or a child of the host's HWND, its WGL
// context and renderer, the message handling and frame pacing, per-monitor DPI, and the
// keyboard hook that keeps the keys the editor's policy claims away from the host and gives
// the others back to the host window. [gui thread]
#undef NOGDI
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

#include "framework/platform/windows_text.h"
#include "framework/plugin/log.h"
#include "framework/window/imgui_gl_renderer.h"
#include "framework/window/key_hand_back.h"
#include "framework/window/offscreen_render.h"
#include "framework/window/wgl_context.h"
#include "framework/window/win32_dpi.h"
#include "framework/window/win32_input.h"
#include "framework/window/window.h"
#include "framework/window/window_size.h"

namespace brimholt::window {

namespace {

using Clock = std::chrono::steady_clock;

// About 60 frames a second. A frame is due a little before the full period has passed, so
// a host timer of 16 ms does not drop every other frame.
constexpr double kFramePeriodSeconds = 1.0 / 60.0;
constexpr double kFrameDueSeconds = kFramePeriodSeconds * 0.75;

// A key the keyboard hook took from the host's message loop for the editor, posted to our
// window with the key message's wParam and lParam.
constexpr UINT kHookedKeyMessage = WM_APP + 0x42;

constexpr wchar_t kClassName[] = L"BrimholtEditorWindow";

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// This module's instance: the window class is registered for it, so two of our plug-ins in
// one host each have their own.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&window_proc), &module);
  return module;
}

// The window class, registered while one of our windows exists: a plug-in module can be
// unloaded and loaded again at another address, and a class left registered would keep the
// old window procedure.
class WindowClass {
 public:
  static bool acquire() {
    if (users_ == 0) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.style = CS_OWNDC;  // the GL context draws through one device context for life
      wc.lpfnWndProc = &window_proc;
      wc.hInstance = this_module();
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = kClassName;
      if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    ++users_;
    return true;
  }
  static void release() {
    if (users_ == 0 || --users_ != 0) return;
    UnregisterClassW(kClassName, this_module());
  }

 private:
  static inline int users_ = 0;
};

LPCWSTR cursor_resource(gui::CursorShape shape) {
  switch (shape) {
    case gui::CursorShape::Default: return IDC_ARROW;
    case gui::CursorShape::Pointer: return IDC_HAND;
    case gui::CursorShape::Text: return IDC_IBEAM;
    case gui::CursorShape::ResizeVertical: return IDC_SIZENS;
    case gui::CursorShape::ResizeHorizontal: return IDC_SIZEWE;
    case gui::CursorShape::Move: return IDC_SIZEALL;
    case gui::CursorShape::NotAllowed: return IDC_NO;
  }
  return IDC_ARROW;
}

class Win32EditorWindow;

// The embedded windows of this thread and the keyboard hook they share: installed with the
// first, removed with the last.
struct ThreadWindows {
  std::vector<Win32EditorWindow*> windows;
  HHOOK hook = nullptr;
};

ThreadWindows& thread_windows() {
  thread_local ThreadWindows state;
  return state;
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam);

class Win32EditorWindow final : public plugin::EditorWindow {
 public:
  Win32EditorWindow(const WindowOptions& options, std::unique_ptr<gui::FrameSource> source)
      : options_(options), source_(std::move(source)), logical_(options.size), start_(Clock::now()) {}
  ~Win32EditorWindow() override;

  bool open(std::string* error);

  void idle() override;
  void show() override;
  void hide() override;
  void set_size(plugin::EditorSize size) override;
  bool close_requested() const override { return close_requested_ || (destroyed_ && !embedded()); }
  float scale() const override { return scale_; }

  HWND hwnd() const { return hwnd_; }
  // The window procedure's first message: messages of the creation itself come before
  // CreateWindowExW returns.
  void attach(HWND hwnd) { hwnd_ = hwnd; }
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  // The keyboard hook saw a key message for this (focused) window: true when the editor
  // keeps it (the host's loop then never sees it; it comes to this window instead).
  bool take_hooked_key(WPARAM wparam, LPARAM lparam);

 private:
  bool embedded() const { return options_.parent.kind == plugin::ParentWindow::Kind::Win32; }
  DWORD style() const;
  bool frame_due(Clock::time_point now) const;
  void run_frame(Clock::time_point now);
  void hand_back_keys(const gui::InputEvents& unconsumed, const std::vector<Win32Key>& keys);
  void set_cursor(gui::CursorShape shape);
  void on_size(PhysicalSize now);
  void on_dpi(unsigned dpi, const RECT* suggested);
  void resize_client(PhysicalSize size);
  void release_gl();
  void join_thread_windows();
  void leave_thread_windows();

  WindowOptions options_;
  std::unique_ptr<gui::FrameSource> source_;
  plugin::EditorSize logical_;
  PhysicalSize physical_{};
  float scale_ = 1.0f;

  bool class_acquired_ = false;
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC context_ = nullptr;
  std::unique_ptr<ImGuiGlRenderer> renderer_;
  std::unique_ptr<Win32InputTranslator> translator_;

  gui::InputEvents pending_events_;
  std::vector<Win32Key> pending_keys_;
  KeyHandBack hand_back_;
  std::array<bool, 256> hook_kept_{};  // the hook's decision at each held key's press

  Clock::time_point start_;
  Clock::time_point last_frame_{};
  bool first_frame_ = true;
  bool repaint_requested_ = true;
  bool needs_redraw_ = true;
  bool in_frame_ = false;
  bool destroyed_ = false;  // the host destroyed its window, and ours with it
  bool close_requested_ = false;
  bool in_thread_windows_ = false;
  gui::CursorShape cursor_shape_ = gui::CursorShape::Default;
};

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    if (create->lpCreateParams != nullptr) static_cast<Win32EditorWindow*>(create->lpCreateParams)->attach(hwnd);
  }
  auto* window = reinterpret_cast<Win32EditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  // The host's message loop called us: nothing may unwind into it.
  try {
    return window->handle(message, wparam, lparam);
  } catch (const std::exception& e) {
    plugin::log_error("window: message {:#x} failed: {}", message, e.what());
  } catch (...) {
    plugin::log_error("window: message {:#x} failed", message);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM wparam, LPARAM lparam) {
  // HC_ACTION: the message leaves the queue now (HC_NOREMOVE is a peek).
  if (code == HC_ACTION) {
    const HWND focus = GetFocus();
    for (Win32EditorWindow* window : thread_windows().windows) {
      if (window->hwnd() != focus) continue;
      try {
        if (window->take_hooked_key(wparam, lparam)) return 1;
      } catch (...) {
        // The key then goes its usual way.
      }
      break;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool Win32EditorWindow::open(std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (!std::isfinite(options_.scale) || options_.scale <= 0.0f)
    return fail("the window scale must be a positive number");
  const HWND parent = embedded() ? reinterpret_cast<HWND>(options_.parent.handle) : nullptr;
  if (embedded() && (parent == nullptr || !IsWindow(parent))) {
    return fail("the host's parent window does not exist or cannot hold our window");
  }
  if (options_.parent.kind == plugin::ParentWindow::Kind::X11) return fail("X11 windows cannot be embedded here");

  unsigned dpi = kDefaultDpi;
  if (!embedded()) {
    // A program of our own decides its process's DPI awareness; in a host the host does.
    make_process_dpi_aware();
    POINT cursor{};
    GetCursorPos(&cursor);
    dpi = dpi_for_point(cursor);
  } else if (options_.follow_system_dpi) {
    dpi = dpi_for_window(parent);
  }
  const float system_scale = static_cast<float>(dpi) / kDefaultDpi;
  if (!embedded()) {
    scale_ = options_.scale * system_scale;  // the user's scale on top of the monitor's
  } else {
    scale_ = options_.follow_system_dpi ? system_scale : options_.scale;
  }
  physical_ = physical_size(logical_, scale_);

  if (!WindowClass::acquire()) return fail("cannot register the editor's window class: " + platform::last_error_text());
  class_acquired_ = true;
  const DWORD window_style = style();
  int x = 0;
  int y = 0;
  int width = static_cast<int>(physical_.width);
  int height = static_cast<int>(physical_.height);
  if (!embedded()) {
    const RECT outer = outer_rect_for_client(width, height, window_style, 0, dpi);
    x = CW_USEDEFAULT;
    y = CW_USEDEFAULT;
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
  }
  const std::wstring title = platform::utf8_to_wide(options_.parent.title);
  hwnd_ = CreateWindowExW(0, kClassName, title.c_str(), window_style, x, y, width, height, parent, nullptr,
                          this_module(), this);
  if (hwnd_ == nullptr) {
    return fail(
        (embedded() ? "cannot create the editor window in the host's window: " : "cannot create the editor window: ") +
        platform::last_error_text());
  }
  if (!embedded() && dpi_for_window(hwnd_) != dpi) {
    // The window opened on a monitor of another scale than the pointer's.
    on_dpi(dpi_for_window(hwnd_), nullptr);
  }

  dc_ = GetDC(hwnd_);
  if (dc_ == nullptr) return fail("the editor window has no device context");
  context_ = create_core_context(dc_, error);
  if (context_ == nullptr) return false;
  {
    ScopedWglCurrent current(dc_, context_);
    if (!current.ok()) return fail("cannot make the OpenGL context current");
    disable_swap_wait();
    renderer_ = ImGuiGlRenderer::create(source_->imgui_context(), error);
    if (!renderer_) return false;
  }
  translator_ = std::make_unique<Win32InputTranslator>(scale_);
  if (embedded()) join_thread_windows();
  if (embedded() && options_.follow_system_dpi && scale_ != options_.scale && options_.on_scale_change) {
    options_.on_scale_change(scale_);
  }
  ShowWindow(hwnd_, embedded() ? SW_SHOWNA : SW_SHOW);
  return true;
}

DWORD Win32EditorWindow::style() const {
  if (embedded()) return WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  DWORD s = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!options_.resizable) s &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  return s;
}

void Win32EditorWindow::join_thread_windows() {
  ThreadWindows& state = thread_windows();
  state.windows.push_back(this);
  in_thread_windows_ = true;
  if (state.hook == nullptr) state.hook = SetWindowsHookExW(WH_KEYBOARD, &keyboard_hook, nullptr, GetCurrentThreadId());
  if (state.hook == nullptr)
    plugin::log_warn("window: no keyboard hook ({}): hosts may keep keys from the editor", platform::last_error_text());
}

void Win32EditorWindow::leave_thread_windows() {
  if (!in_thread_windows_) return;
  in_thread_windows_ = false;
  ThreadWindows& state = thread_windows();
  std::erase(state.windows, this);
  if (state.windows.empty() && state.hook != nullptr) {
    UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
  }
}

void Win32EditorWindow::release_gl() {
  if (renderer_ && context_ != nullptr && dc_ != nullptr) {
    ScopedWglCurrent current(dc_, context_);
    if (current.ok()) {
      renderer_.reset();
    } else {
      plugin::log_warn("window: cannot make the OpenGL context current to shut the renderer down");
    }
  }
  renderer_.reset();
  if (context_ != nullptr) wglDeleteContext(context_);
  context_ = nullptr;
}

Win32EditorWindow::~Win32EditorWindow() {
  leave_thread_windows();
  release_gl();
  source_.reset();
  if (hwnd_ != nullptr && !destroyed_) {
    // Detached first: the messages of its destruction are none of ours.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (class_acquired_) WindowClass::release();
}

void Win32EditorWindow::show() {
  if (destroyed_) return;
  ShowWindow(hwnd_, embedded() ? SW_SHOWNA : SW_SHOW);
  needs_redraw_ = true;
}

void Win32EditorWindow::hide() {
  if (destroyed_) return;
  ShowWindow(hwnd_, SW_HIDE);
}

void Win32EditorWindow::resize_client(PhysicalSize size) {
  int width = static_cast<int>(size.width);
  int height = static_cast<int>(size.height);
  if (!embedded()) {
    const RECT outer = outer_rect_for_client(width, height, style(), 0, dpi_for_window(hwnd_));
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
  }
  SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32EditorWindow::set_size(plugin::EditorSize size) {
  if (destroyed_ || size.width == 0 || size.height == 0) return;
  const PhysicalSize wanted = physical_size(size, scale_);
  const bool changed = !(size == logical_);
  logical_ = size;
  if (!(wanted == physical_)) {
    physical_ = wanted;
    resize_client(physical_);
  }
  needs_redraw_ = true;
  if (changed && options_.on_resize) options_.on_resize(logical_);
}

void Win32EditorWindow::idle() {
  if (!embedded()) {
    // The standalone program's loop: every message of its thread is ours to dispatch.
    MSG message;
    while (!destroyed_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        close_requested_ = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (destroyed_) return;
  if (!IsWindowVisible(hwnd_)) {
    // Nobody sees a frame of a hidden window, nor the input collected for it.
    pending_events_.clear();
    pending_keys_.clear();
    return;
  }
  const Clock::time_point now = Clock::now();
  if (frame_due(now)) run_frame(now);
}

bool Win32EditorWindow::frame_due(Clock::time_point now) const {
  if (first_frame_) return true;
  const double since = std::chrono::duration<double>(now - last_frame_).count();
  if (since < kFrameDueSeconds) return false;
  return repaint_requested_ || needs_redraw_ || !pending_events_.empty();
}

void Win32EditorWindow::run_frame(Clock::time_point now) {
  if (in_frame_ || !renderer_) return;
  in_frame_ = true;
  gui::FrameInput input;
  input.events = std::move(pending_events_);
  pending_events_.clear();
  input.width = static_cast<float>(logical_.width);
  input.height = static_cast<float>(logical_.height);
  input.pixels_per_point = scale_;
  input.time = std::chrono::duration<double>(now - start_).count();
  input.window_focused = translator_->focused();
  std::vector<Win32Key> keys = std::move(pending_keys_);
  pending_keys_.clear();

  first_frame_ = false;
  last_frame_ = now;
  needs_redraw_ = false;
  {
    ScopedWglCurrent current(dc_, context_);
    if (!current.ok()) {
      plugin::log_warn("window: cannot make the OpenGL context current; frame skipped");
      in_frame_ = false;
      return;
    }
    renderer_->before_frame();
    gui::FrameOutput output = source_->run_frame(input);
    renderer_->render(output, static_cast<int>(physical_.width), static_cast<int>(physical_.height));
    SwapBuffers(dc_);
    repaint_requested_ = output.repaint_requested;
    set_cursor(output.cursor);
    hand_back_keys(output.unconsumed_keys, keys);
  }
  in_frame_ = false;
}

void Win32EditorWindow::hand_back_keys(const gui::InputEvents& unconsumed, const std::vector<Win32Key>& keys) {
  if (!embedded() || keys.empty()) return;
  std::vector<KeyStroke> strokes;
  strokes.reserve(keys.size());
  for (const Win32Key& key : keys) strokes.push_back(key.stroke);
  const plugin::HostKeyboardPolicy policy =
      options_.keyboard_policy ? options_.keyboard_policy->get() : plugin::HostKeyboardPolicy{};
  const std::vector<bool> to_host = hand_back_.decide(unconsumed, strokes, policy);
  const HWND parent = reinterpret_cast<HWND>(options_.parent.handle);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!to_host[i]) continue;
    PostMessageW(parent, keys[i].message, static_cast<WPARAM>(keys[i].wparam), static_cast<LPARAM>(keys[i].lparam));
  }
}

bool Win32EditorWindow::take_hooked_key(WPARAM wparam, LPARAM lparam) {
  if (destroyed_ || !translator_) return false;
  const unsigned virtual_key = static_cast<unsigned>(wparam) & 0xff;
  const bool pressed = (static_cast<std::uint32_t>(lparam) & 0x80000000u) == 0;
  const bool repeat = pressed && (static_cast<std::uint32_t>(lparam) & 0x40000000u) != 0;
  bool keep = false;
  if (pressed && !repeat) {
    const plugin::HostKeyboardPolicy policy =
        options_.keyboard_policy ? options_.keyboard_policy->get() : plugin::HostKeyboardPolicy{};
    keep = policy.editor_keeps(translator_->key_name(virtual_key, lparam, true));
    hook_kept_[virtual_key] = keep;
  } else {
    keep = hook_kept_[virtual_key];
    if (!pressed) hook_kept_[virtual_key] = false;
  }
  if (keep) PostMessageW(hwnd_, kHookedKeyMessage, wparam, lparam);
  return keep;
}

void Win32EditorWindow::set_cursor(gui::CursorShape shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  POINT at{};
  // The cursor changes at once when the pointer is over us; WM_SETCURSOR keeps it.
  if (GetCursorPos(&at) && WindowFromPoint(at) == hwnd_) SetCursor(LoadCursorW(nullptr, cursor_resource(shape)));
}

void Win32EditorWindow::on_size(PhysicalSize now) {
  if (now == physical_) return;
  physical_ = now;
  needs_redraw_ = true;
  const plugin::EditorSize logical = logical_size(physical_, scale_);
  if (logical == logical_) return;
  logical_ = logical;
  if (options_.on_resize) options_.on_resize(logical_);
}

void Win32EditorWindow::on_dpi(unsigned dpi, const RECT* suggested) {
  if (dpi == 0) return;
  const float system = static_cast<float>(dpi) / kDefaultDpi;
  const float scale = embedded() ? system : options_.scale * system;
  if (scale == scale_) return;
  scale_ = scale;
  if (translator_) translator_->set_scale(scale_);
  needs_redraw_ = true;
  // The content keeps its logical size: the fonts are baked anew for the new scale with
  // the next frame, and the toolkit context (with everything the editor remembers) stays.
  const PhysicalSize wanted = physical_size(logical_, scale_);
  physical_ = wanted;
  if (suggested != nullptr && !embedded()) {
    SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    resize_client(wanted);
  }
  // A window of a host: the editor takes the scale and asks the host for the new size.
  if (embedded() && options_.on_scale_change) options_.on_scale_change(scale_);
}

LRESULT Win32EditorWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // every pixel is drawn by GL
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd_, &paint);
      EndPaint(hwnd_, &paint);
      needs_redraw_ = true;
      // Drawn at once: during a move or resize of the window the system's own loop runs,
      // and no other frame would come.
      if (!first_frame_ && IsWindowVisible(hwnd_)) run_frame(Clock::now());
      return 0;
    }
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED && LOWORD(lparam) > 0 && HIWORD(lparam) > 0) {
        on_size({LOWORD(lparam), HIWORD(lparam)});
      }
      return 0;
    case WM_GETMINMAXINFO:
      if (!embedded() && hwnd_ != nullptr && options_.resizable) {
        const PhysicalSize minimum = physical_size(options_.minimum_size, scale_);
        const RECT outer = outer_rect_for_client(static_cast<int>(minimum.width), static_cast<int>(minimum.height),
                                                 style(), 0, dpi_for_window(hwnd_));
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = outer.right - outer.left;
        info->ptMinTrackSize.y = outer.bottom - outer.top;
      }
      return 0;
    case WM_DPICHANGED: on_dpi(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam)); return 0;
    case WM_DPICHANGED_AFTERPARENT:
      if (embedded() && options_.follow_system_dpi) on_dpi(dpi_for_window(hwnd_), nullptr);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, cursor_resource(cursor_shape_)));
        return TRUE;
      }
      break;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;  // hosts with dialog loops
    case WM_MOUSEACTIVATE:
      if (embedded()) return MA_ACTIVATE;
      break;
    case WM_CLOSE: close_requested_ = true; return 0;
    case WM_DESTROY:
      // The host destroyed its window and ours with it: let go of GL while the window
      // still exists.
      destroyed_ = true;
      leave_thread_windows();
      release_gl();
      plugin::log_info("window: the editor window was destroyed by its parent");
      return 0;
    case kHookedKeyMessage: {
      // A key the hook kept from the host: our own translation makes its WM_CHAR.
      const bool released = (static_cast<std::uint32_t>(lparam) & 0x80000000u) != 0;
      const bool alt = (static_cast<std::uint32_t>(lparam) & 0x20000000u) != 0;
      const UINT key_message = released ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
      MSG translated{hwnd_, key_message, wparam, lparam, 0, {}};
      TranslateMessage(&translated);
      translator_->translate(key_message, wparam, static_cast<std::intptr_t>(lparam), pending_events_, nullptr);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // Hosts rarely give the keyboard to a plug-in's window; a click on it takes it.
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      translator_->translate(message, wparam, static_cast<std::intptr_t>(lparam), pending_events_, nullptr);
      SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      translator_->translate(message, wparam, static_cast<std::intptr_t>(lparam), pending_events_, nullptr);
      if (!translator_->buttons_held() && GetCapture() == hwnd_) ReleaseCapture();
      return 0;
    case WM_MOUSEMOVE:
      translator_->translate(message, wparam, static_cast<std::intptr_t>(lparam), pending_events_, nullptr);
      if (translator_->take_leave_tracking_request()) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&track);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (translator_) {
        translator_->translate(message, wparam, static_cast<std::intptr_t>(lparam), pending_events_,
                               embedded() ? &pending_keys_ : nullptr);
      }
      // Alt and F10 open the system menu of a top-level window; ours has no use for it.
      return 0;
    default:
      if (translator_ &&
          translator_->translate(message, wparam, static_cast<std::intptr_t>(lparam), pending_events_, nullptr)) {
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

// The offscreen render's window and context: a hidden window carries a 3.3 core context
// that draws into a framebuffer object.
class OffscreenWindow {
 public:
  ~OffscreenWindow() {
    if (context_ != nullptr) wglDeleteContext(context_);
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    if (class_acquired_) WindowClass::release();
  }

  bool create(std::string* error) {
    if (!WindowClass::acquire()) {
      if (error) *error = "cannot register the editor's window class";
      return false;
    }
    class_acquired_ = true;
    hwnd_ = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, this_module(), nullptr);
    if (hwnd_ == nullptr) {
      if (error) *error = "cannot create an offscreen window: " + platform::last_error_text();
      return false;
    }
    dc_ = GetDC(hwnd_);
    context_ = dc_ != nullptr ? create_core_context(dc_, error) : nullptr;
    return context_ != nullptr;
  }

  HDC dc() const { return dc_; }
  HGLRC context() const { return context_; }

 private:
  bool class_acquired_ = false;
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC context_ = nullptr;
};

}  // namespace

std::unique_ptr<plugin::EditorWindow> open_window(const WindowOptions& options,
                                                  std::unique_ptr<gui::FrameSource> source, std::string* error) {
  if (!source) {
    if (error) *error = "no frame source was given";
    return nullptr;
  }
  if (options.size.width == 0 || options.size.height == 0) {
    if (error) *error = "the window size must not be zero";
    return nullptr;
  }
  auto window = std::make_unique<Win32EditorWindow>(options, std::move(source));
  std::string reason;
  if (!window->open(&reason)) {
    plugin::log_error("window: cannot open the editor window: {}", reason);
    if (error) *error = reason;
    return nullptr;
  }
  return window;
}

bool render_to_png(gui::FrameSource& source, const gui::FrameInput& input, int frames, const std::string& path,
                   std::string* error) {
  PhysicalSize size;
  if (!offscreen_size(input, frames, &size, error)) return false;
  OffscreenWindow target;
  if (!target.create(error)) return false;
  ScopedWglCurrent current(target.dc(), target.context());
  if (!current.ok()) {
    if (error) *error = "cannot make the OpenGL context current";
    return false;
  }
  return render_frames_to_png(source, input, frames, size, &wgl_lookup, path, error);
}

}  // namespace brimholt::window
