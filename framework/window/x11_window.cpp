// The X11 editor window: a top-level window or a child of the host's window, its GLX
// context and renderer, the event pump and frame pacing, and the hand-back of keys the
// editor leaves to the host. [gui thread]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>

#include "framework/plugin/log.h"
#include "framework/window/imgui_gl_renderer.h"
#include "framework/window/key_hand_back.h"
#include "framework/window/window.h"
#include "framework/window/window_size.h"
#include "framework/window/x11_input.h"
// X headers last: their macros (None, Bool, CursorShape) clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <GL/glx.h>

#include "framework/window/glx_context.h"
#include "framework/window/x11_error_trap.h"

#undef CursorShape  // X's query class for XQueryBestSize; ours is gui::CursorShape

namespace brimholt::window {

namespace {

using Clock = std::chrono::steady_clock;

// About 60 frames a second. A frame is due a little before the full period has passed, so
// a host timer of 16 ms does not drop every other frame.
constexpr double kFramePeriodSeconds = 1.0 / 60.0;
constexpr double kFrameDueSeconds = kFramePeriodSeconds * 0.75;

// The embedding protocol's messages and flags.
constexpr long kXembedEmbeddedNotify = 0;
constexpr long kXembedWindowActivate = 1;
constexpr long kXembedWindowDeactivate = 2;
constexpr long kXembedRequestFocus = 3;
constexpr long kXembedFocusIn = 4;
constexpr long kXembedFocusOut = 5;
constexpr long kXembedVersion = 0;
constexpr long kXembedMapped = 1;

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            StructureNotifyMask;

struct Atoms {
  Atom wm_protocols;
  Atom wm_delete_window;
  Atom net_wm_name;
  Atom utf8_string;
  Atom xembed;
  Atom xembed_info;
};

Atoms intern_atoms(Display* display) {
  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_XEMBED", "_XEMBED_INFO"};
  Atom atoms[6] = {};
  XInternAtoms(display, const_cast<char**>(names), 6, False, atoms);
  return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}

unsigned cursor_font_shape(gui::CursorShape shape) {
  switch (shape) {
    case gui::CursorShape::Default: return XC_left_ptr;
    case gui::CursorShape::Pointer: return XC_hand2;
    case gui::CursorShape::Text: return XC_xterm;
    case gui::CursorShape::ResizeVertical: return XC_sb_v_double_arrow;
    case gui::CursorShape::ResizeHorizontal: return XC_sb_h_double_arrow;
    case gui::CursorShape::Move: return XC_fleur;
    case gui::CursorShape::NotAllowed: return XC_X_cursor;
  }
  return XC_left_ptr;
}

// Remembers the key events recently sent to the host, so that a host which sends them
// back to us (some embedders forward every key to the focused child) does not make a loop.
class EchoGuard {
 public:
  void remember(const XKeyEvent& event) {
    if (sent_.size() == kCapacity) sent_.pop_front();
    sent_.push_back({event.type, event.keycode, event.time, event.state});
  }
  bool is_echo(const XKeyEvent& event) const {
    if (!event.send_event) return false;
    return std::any_of(sent_.begin(), sent_.end(), [&](const Entry& e) {
      return e.type == event.type && e.keycode == event.keycode && e.time == event.time && e.state == event.state;
    });
  }

 private:
  struct Entry {
    int type;
    unsigned keycode;
    Time time;
    unsigned state;
  };
  static constexpr std::size_t kCapacity = 32;
  std::deque<Entry> sent_;
};

class X11EditorWindow final : public plugin::EditorWindow {
 public:
  X11EditorWindow(const WindowOptions& options, std::unique_ptr<gui::FrameSource> source)
      : options_(options), source_(std::move(source)), logical_(options.size), start_(Clock::now()) {}

  ~X11EditorWindow() override;

  bool open(std::string* error);

  void idle() override;
  int event_fd() const override { return display_ != nullptr ? ConnectionNumber(display_) : -1; }
  void show() override;
  void hide() override;
  void set_size(plugin::EditorSize size) override;
  // A top-level window destroyed from outside (a window manager's kill, another client's
  // request) is closed as surely as one whose close button was pressed.
  bool close_requested() const override { return close_requested_ || (destroyed_ && !embedded()); }

 private:
  bool embedded() const { return options_.parent.kind == plugin::ParentWindow::Kind::X11; }
  void pump_events();
  void handle_event(XEvent& event);
  void handle_client_message(const XClientMessageEvent& message);
  void handle_configure(const XConfigureEvent& configure);
  void take_focus(Time time);
  bool frame_due(Clock::time_point now) const;
  void run_frame(Clock::time_point now);
  void hand_back_keys(const gui::InputEvents& unconsumed, const std::vector<RawKey>& keys);
  void set_cursor(gui::CursorShape shape);
  void set_top_level_properties();
  void apply_size_hints();

  WindowOptions options_;
  std::unique_ptr<gui::FrameSource> source_;
  plugin::EditorSize logical_;
  PhysicalSize physical_{};
  float scale_ = 1.0f;

  Display* display_ = nullptr;
  Window window_ = 0;
  Colormap colormap_ = 0;
  GLXContext context_ = nullptr;
  XIM input_method_ = nullptr;
  XIC input_context_ = nullptr;
  Atoms atoms_{};
  std::unique_ptr<ImGuiGlRenderer> renderer_;
  std::unique_ptr<X11InputTranslator> translator_;

  gui::InputEvents pending_events_;
  std::vector<RawKey> pending_keys_;
  KeyHandBack hand_back_;
  EchoGuard echo_guard_;

  Clock::time_point start_;
  Clock::time_point last_frame_{};
  bool first_frame_ = true;
  bool repaint_requested_ = true;
  bool needs_redraw_ = true;
  bool mapped_ = false;
  bool destroyed_ = false;        // the host destroyed its window, and ours with it
  bool connection_lost_ = false;  // the X connection broke: the window is gone as well
  bool close_requested_ = false;
  int x_in_parent_ = 0;
  int y_in_parent_ = 0;
  Window embedder_ = 0;
  gui::CursorShape cursor_shape_ = gui::CursorShape::Default;
  std::array<Cursor, 7> cursors_{};
};

bool X11EditorWindow::open(std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (!std::isfinite(options_.scale) || options_.scale <= 0.0f)
    return fail("the window scale must be a positive number");
  scale_ = options_.scale;
  if (embedded() && options_.parent.handle == 0) return fail("no parent window was given");

  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return fail("cannot connect to the X display (is DISPLAY set?)");
  watch_connection_loss(display_, &connection_lost_);
  XErrorTrap trap(display_);
  const int screen = DefaultScreen(display_);
  atoms_ = intern_atoms(display_);

  const auto config = choose_fb_config(display_, screen, GlxSurface::Window, error);
  if (!config) return false;
  XVisualInfo* visual = glXGetVisualFromFBConfig(display_, *config);
  if (visual == nullptr) return fail("the GLX configuration has no X visual");

  const Window root = RootWindow(display_, screen);
  const Window parent = embedded() ? static_cast<Window>(options_.parent.handle) : root;
  physical_ = physical_size(logical_, scale_);

  colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;
  attributes.event_mask = kEventMask;
  window_ = XCreateWindow(display_, parent, 0, 0, physical_.width, physical_.height, 0, visual->depth, InputOutput,
                          visual->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
  XFree(visual);
  if (trap.sync_and_take_error() != 0) {
    // The window id is not ours to destroy when creation failed.
    window_ = 0;
    return fail(embedded() ? "the host's parent window does not exist or cannot hold our window"
                           : "cannot create the editor window");
  }

  if (embedded()) {
    const long info[2] = {kXembedVersion, kXembedMapped};
    XChangeProperty(display_, window_, atoms_.xembed_info, atoms_.xembed_info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
  } else {
    set_top_level_properties();
  }

  context_ = create_core_context(display_, *config, error);
  if (context_ == nullptr) return false;
  {
    ScopedGlxCurrent current(display_, window_, context_);
    if (!current.ok()) return fail("cannot make the OpenGL context current");
    disable_swap_wait(display_, window_);
    renderer_ = ImGuiGlRenderer::create(source_->imgui_context(), error);
    if (!renderer_) return false;
  }

  // Text input through the input method of the current locale when there is one; without
  // one, keys type the character of their keysym.
  input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  if (input_method_ != nullptr) {
    input_context_ = XCreateIC(input_method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                               window_, XNFocusWindow, window_, nullptr);
    if (input_context_ != nullptr) {
      unsigned long filter_mask = 0;
      XGetICValues(input_context_, XNFilterEvents, &filter_mask, nullptr);
      XSelectInput(display_, window_, kEventMask | static_cast<long>(filter_mask));
    }
  }
  translator_ = std::make_unique<X11InputTranslator>(display_, scale_);
  translator_->set_input_context(input_context_);

  // Auto-repeat as repeated presses without releases, where the server can.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display_, True, &detectable);

  XMapWindow(display_, window_);
  if (trap.sync_and_take_error() != 0) return fail("the X server refused to set the window up");
  return true;
}

void X11EditorWindow::set_top_level_properties() {
  const std::string& title = options_.parent.title;
  XChangeProperty(display_, window_, atoms_.net_wm_name, atoms_.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  // The legacy name for window managers that do not read the UTF-8 one.
  XStoreName(display_, window_, title.c_str());
  XClassHint class_hint{};
  char name[] = "brimholt";
  char class_name[] = "Brimholt";
  class_hint.res_name = name;
  class_hint.res_class = class_name;
  XSetClassHint(display_, window_, &class_hint);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = True;
  wm_hints.initial_state = NormalState;
  XSetWMHints(display_, window_, &wm_hints);
  Atom protocols[] = {atoms_.wm_delete_window};
  XSetWMProtocols(display_, window_, protocols, 1);
  apply_size_hints();
}

void X11EditorWindow::apply_size_hints() {
  if (embedded()) return;
  XSizeHints hints{};
  hints.flags = PSize;
  hints.width = static_cast<int>(physical_.width);
  hints.height = static_cast<int>(physical_.height);
  if (!options_.resizable) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = hints.width;
    hints.min_height = hints.max_height = hints.height;
  } else {
    const PhysicalSize minimum = physical_size(options_.minimum_size, scale_);
    hints.flags |= PMinSize;
    hints.min_width = static_cast<int>(minimum.width);
    hints.min_height = static_cast<int>(minimum.height);
  }
  XSetWMNormalHints(display_, window_, &hints);
}

X11EditorWindow::~X11EditorWindow() {
  if (display_ == nullptr) return;
  if (connection_lost_) {
    // Nothing on the server is ours any more; GL objects went with the connection.
    renderer_.reset();
    source_.reset();
    XCloseDisplay(display_);
    return;
  }
  {
    XErrorTrap trap(display_);
    if (renderer_ && context_ != nullptr) {
      // A 3.3 context can be made current without a drawable, for when the host destroyed
      // our window along with its own.
      const GLXDrawable drawable = destroyed_ ? None : window_;
      ScopedGlxCurrent current(display_, drawable, context_);
      if (current.ok()) {
        renderer_.reset();
      } else {
        plugin::log_warn("window: cannot make the OpenGL context current to shut the renderer down");
      }
    }
    renderer_.reset();
    source_.reset();
    if (context_ != nullptr) glXDestroyContext(display_, context_);
    if (input_context_ != nullptr) XDestroyIC(input_context_);
    if (input_method_ != nullptr) XCloseIM(input_method_);
    for (Cursor cursor : cursors_) {
      if (cursor != 0) XFreeCursor(display_, cursor);
    }
    if (window_ != 0 && !destroyed_) XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
    trap.sync_and_take_error();
  }
  XCloseDisplay(display_);
}

void X11EditorWindow::show() {
  if (destroyed_) return;
  XErrorTrap trap(display_);
  XMapWindow(display_, window_);
  XFlush(display_);
}

void X11EditorWindow::hide() {
  if (destroyed_) return;
  XErrorTrap trap(display_);
  XUnmapWindow(display_, window_);
  XFlush(display_);
}

void X11EditorWindow::set_size(plugin::EditorSize size) {
  if (destroyed_ || size.width == 0 || size.height == 0) return;
  const PhysicalSize wanted = physical_size(size, scale_);
  const bool changed = !(size == logical_);
  logical_ = size;
  if (!(wanted == physical_)) {
    physical_ = wanted;
    XErrorTrap trap(display_);
    apply_size_hints();
    XResizeWindow(display_, window_, physical_.width, physical_.height);
    XFlush(display_);
  }
  needs_redraw_ = true;
  if (changed && options_.on_resize) options_.on_resize(logical_);
}

void X11EditorWindow::idle() {
  if (destroyed_) return;
  XErrorTrap trap(display_);
  pump_events();
  if (connection_lost_) destroyed_ = true;
  if (destroyed_) return;
  if (!mapped_) {
    // Nobody sees a frame of a hidden window, nor the input collected for it.
    pending_events_.clear();
    pending_keys_.clear();
    return;
  }
  const Clock::time_point now = Clock::now();
  if (frame_due(now)) run_frame(now);
  if (connection_lost_) destroyed_ = true;
}

void X11EditorWindow::pump_events() {
  while (!destroyed_ && !connection_lost_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    // The input method takes what it needs (compose sequences) and commits text later.
    if (XFilterEvent(&event, None)) continue;
    handle_event(event);
  }
}

void X11EditorWindow::handle_event(XEvent& event) {
  if (event.xany.window != window_) return;
  switch (event.type) {
    case Expose: needs_redraw_ = true; break;
    case MapNotify:
      mapped_ = true;
      needs_redraw_ = true;
      break;
    case UnmapNotify: mapped_ = false; break;
    case DestroyNotify:
      destroyed_ = true;
      plugin::log_info("window: the editor window was destroyed by its parent");
      break;
    case ConfigureNotify: handle_configure(event.xconfigure); break;
    case ClientMessage: handle_client_message(event.xclient); break;
    case ButtonPress:
      if (embedded() && !translator_->focused() && event.xbutton.button <= Button3) take_focus(event.xbutton.time);
      translator_->translate(event, pending_events_, nullptr);
      break;
    case KeyPress:
    case KeyRelease: {
      const std::size_t first = pending_keys_.size();
      translator_->translate(event, pending_events_, &pending_keys_);
      // A key we sent to the host and the host sent back is never sent again.
      if (echo_guard_.is_echo(event.xkey)) {
        for (std::size_t i = first; i < pending_keys_.size(); ++i) pending_keys_[i].from_host = true;
      }
      break;
    }
    default: translator_->translate(event, pending_events_, nullptr); break;
  }
}

void X11EditorWindow::handle_configure(const XConfigureEvent& configure) {
  if (!configure.send_event) {
    // Real configure events give the position in the parent; synthetic ones (from window
    // managers) give it on the root window.
    x_in_parent_ = configure.x;
    y_in_parent_ = configure.y;
  }
  const PhysicalSize now{static_cast<std::uint32_t>(std::max(configure.width, 1)),
                         static_cast<std::uint32_t>(std::max(configure.height, 1))};
  if (now == physical_) return;
  physical_ = now;
  needs_redraw_ = true;
  const plugin::EditorSize logical = logical_size(physical_, scale_);
  if (logical == logical_) return;
  logical_ = logical;
  if (options_.on_resize) options_.on_resize(logical_);
}

void X11EditorWindow::handle_client_message(const XClientMessageEvent& message) {
  if (message.message_type == atoms_.wm_protocols && message.format == 32 &&
      static_cast<Atom>(message.data.l[0]) == atoms_.wm_delete_window) {
    close_requested_ = true;
    return;
  }
  if (message.message_type == atoms_.xembed && message.format == 32) {
    switch (message.data.l[1]) {
      case kXembedEmbeddedNotify: embedder_ = static_cast<Window>(message.data.l[3]); break;
      case kXembedFocusIn: translator_->set_focused(true, pending_events_); break;
      case kXembedFocusOut:
      case kXembedWindowDeactivate: translator_->set_focused(false, pending_events_); break;
      case kXembedWindowActivate:
      default: break;
    }
  }
}

void X11EditorWindow::take_focus(Time time) {
  // Hosts rarely give the keyboard to a plug-in's window; a click on it asks for it.
  if (embedder_ != 0) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = embedder_;
    request.xclient.message_type = atoms_.xembed;
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(time);
    request.xclient.data.l[1] = kXembedRequestFocus;
    XSendEvent(display_, embedder_, False, NoEventMask, &request);
  } else {
    XSetInputFocus(display_, window_, RevertToParent, time);
  }
}

bool X11EditorWindow::frame_due(Clock::time_point now) const {
  if (first_frame_) return true;
  const double since = std::chrono::duration<double>(now - last_frame_).count();
  if (since < kFrameDueSeconds) return false;
  return repaint_requested_ || needs_redraw_ || !pending_events_.empty();
}

void X11EditorWindow::run_frame(Clock::time_point now) {
  gui::FrameInput input;
  input.events = std::move(pending_events_);
  pending_events_.clear();
  input.width = static_cast<float>(logical_.width);
  input.height = static_cast<float>(logical_.height);
  input.pixels_per_point = scale_;
  input.time = std::chrono::duration<double>(now - start_).count();
  input.window_focused = translator_->focused();
  std::vector<RawKey> keys = std::move(pending_keys_);
  pending_keys_.clear();

  first_frame_ = false;
  last_frame_ = now;
  needs_redraw_ = false;

  ScopedGlxCurrent current(display_, window_, context_);
  if (!current.ok()) {
    plugin::log_warn("window: cannot make the OpenGL context current; frame skipped");
    return;
  }
  renderer_->before_frame();
  gui::FrameOutput output = source_->run_frame(input);
  renderer_->render(output, static_cast<int>(physical_.width), static_cast<int>(physical_.height));
  glXSwapBuffers(display_, window_);
  repaint_requested_ = output.repaint_requested;
  set_cursor(output.cursor);
  hand_back_keys(output.unconsumed_keys, keys);
}

void X11EditorWindow::hand_back_keys(const gui::InputEvents& unconsumed, const std::vector<RawKey>& keys) {
  if (!embedded() || keys.empty()) return;
  std::vector<KeyStroke> strokes;
  strokes.reserve(keys.size());
  for (const RawKey& key : keys) strokes.push_back({key.key, key.pressed, key.repeat, key.event.keycode & 0xff});
  const plugin::HostKeyboardPolicy policy =
      options_.keyboard_policy ? options_.keyboard_policy->get() : plugin::HostKeyboardPolicy{};
  const std::vector<bool> to_host = hand_back_.decide(unconsumed, strokes, policy);
  const Window parent = static_cast<Window>(options_.parent.handle);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const RawKey& key = keys[i];
    const bool give = to_host[i];
    if (!give || key.from_host) continue;
    XKeyEvent forwarded = key.event;
    forwarded.window = parent;
    forwarded.subwindow = None;
    forwarded.x += x_in_parent_;
    forwarded.y += y_in_parent_;
    forwarded.send_event = False;
    echo_guard_.remember(forwarded);
    XEvent out{};
    out.xkey = forwarded;
    XSendEvent(display_, parent, True, key.pressed ? KeyPressMask : KeyReleaseMask, &out);
  }
  XFlush(display_);
}

void X11EditorWindow::set_cursor(gui::CursorShape shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  const auto index = static_cast<std::size_t>(shape);
  if (index >= cursors_.size()) return;
  if (cursors_[index] == 0) cursors_[index] = XCreateFontCursor(display_, cursor_font_shape(shape));
  XDefineCursor(display_, window_, cursors_[index]);
}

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
  auto window = std::make_unique<X11EditorWindow>(options, std::move(source));
  std::string reason;
  if (!window->open(&reason)) {
    plugin::log_error("window: cannot open the editor window: {}", reason);
    if (error) *error = reason;
    return nullptr;
  }
  return window;
}

}  // namespace brimholt::window
