// What a plug-in host does with X11 around embedded editors, for tests that run under a
// private Xvfb: parent windows to embed into, a look at the child windows an editor put
// there (geometry, mapped or not, how many colours its pixels hold), and pointer events
// sent to a window as the server would deliver them. X protocol errors are recorded,
// never fatal. [test thread] Header only; tests link X11.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

// X headers last: their macros (None, Bool, Status) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brimholt::testing {

// One connection to $DISPLAY and the host windows made on it.
class X11Display {
 public:
  struct Geometry {
    int width = 0;
    int height = 0;
    bool viewable = false;
    bool operator==(const Geometry&) const = default;
  };

  X11Display() {
    display_ = XOpenDisplay(nullptr);
    if (display_ != nullptr) previous_handler_ = XSetErrorHandler(&X11Display::on_error);
  }
  ~X11Display() {
    if (display_ == nullptr) return;
    XSync(display_, False);
    XSetErrorHandler(previous_handler_);
    XCloseDisplay(display_);
  }
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  // A round trip: every request made so far has been handled.
  void sync() const { XSync(display_, False); }

  // A mapped top-level window of this size at (x, 0) on the screen, to embed an editor in.
  Window make_parent(unsigned width, unsigned height, int x = 0) const {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, 0, std::max(width, 1u),
                                         std::max(height, 1u), 0, 0, 0);
    XMapWindow(display_, w);
    sync();
    return w;
  }
  void destroy(Window window) const {
    XDestroyWindow(display_, window);
    sync();
  }

  // A window's child windows, bottom to top.
  std::vector<Window> children(Window of) const {
    sync();
    Window root = 0;
    Window up = 0;
    Window* kids = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display_, of, &root, &up, &kids, &count) != 0 && kids != nullptr) {
      out.assign(kids, kids + count);
      XFree(kids);
    }
    return out;
  }

  std::optional<Geometry> geometry(Window window) const {
    XWindowAttributes a{};
    if (window == 0 || XGetWindowAttributes(display_, window, &a) == 0) return std::nullopt;
    return Geometry{a.width, a.height, a.map_state == IsViewable};
  }

  // Distinct colours among the pixels of a viewable window (sampled every `step` pixels;
  // 0 when the window cannot be read). A window nobody drew in holds one colour or none.
  std::size_t distinct_colours(Window window, int step = 3) const {
    std::set<unsigned long> colours;
    for_each_pixel(window, step, [&](unsigned long pixel) { colours.insert(pixel); });
    return colours.size();
  }

  // A hash of a viewable window's pixels (0 when it cannot be read), to see it change.
  std::uint64_t pixel_hash(Window window) const {
    std::uint64_t h = 1469598103934665603ull;
    if (!for_each_pixel(window, 1, [&](unsigned long pixel) { h = (h ^ pixel) * 1099511628211ull; })) return 0;
    return h;
  }

  // Pointer events as the server delivers them to the window under the pointer (sent
  // events: the test server has no input devices to drive).
  void button(Window to, bool press, int x, int y, unsigned state = 0) const {
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = display_;
    e.xbutton.window = to;
    e.xbutton.root = DefaultRootWindow(display_);
    e.xbutton.button = Button1;
    e.xbutton.state = state;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.time = CurrentTime;
    e.xbutton.same_screen = True;
    XSendEvent(display_, to, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
    XFlush(display_);
  }
  void motion(Window to, int x, int y, unsigned state) const {
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = display_;
    e.xmotion.window = to;
    e.xmotion.root = DefaultRootWindow(display_);
    e.xmotion.state = state;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.time = CurrentTime;
    e.xmotion.same_screen = True;
    XSendEvent(display_, to, False, PointerMotionMask | ButtonMotionMask, &e);
    XFlush(display_);
  }

  // X errors seen on any connection of this process that no one else handled.
  static int errors() { return error_count(); }

 private:
  // Calls `f` with the pixels of a viewable window, every `step` in each direction; false
  // when the window cannot be read.
  template <class F>
  bool for_each_pixel(Window window, int step, F&& f) const {
    const auto g = geometry(window);
    if (!g || !g->viewable) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(g->width), static_cast<unsigned>(g->height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    for (int y = 0; y < g->height; y += step)
      for (int x = 0; x < g->width; x += step) f(XGetPixel(image, x, y));
    XDestroyImage(image);
    return true;
  }
  static int& error_count() {
    static int count = 0;
    return count;
  }
  static int on_error(Display*, XErrorEvent*) {
    ++error_count();
    return 0;
  }

  Display* display_ = nullptr;
  XErrorHandler previous_handler_ = nullptr;
};

// A connection with one parent window, as a host with one plug-in window.
class X11HostWindow : public X11Display {
 public:
  // Opens $DISPLAY and maps a parent window of this size at (x, 0) on the screen.
  explicit X11HostWindow(unsigned width = 1000, unsigned height = 800, int x = 0) {
    if (ok()) parent_ = make_parent(width, height, x);
  }
  ~X11HostWindow() {
    if (ok() && parent_ != 0) destroy(parent_);
  }

  Window parent() const { return parent_; }
  // The parent's child windows, bottom to top.
  std::vector<Window> children() const { return X11Display::children(parent_); }
  // The parent's only child (0 when there is none or more than one).
  Window only_child() const {
    const std::vector<Window> kids = children();
    return kids.size() == 1 ? kids[0] : 0;
  }

 private:
  Window parent_ = 0;
};

}  // namespace brimholt::testing
