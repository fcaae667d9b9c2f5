// A stand-in host for window tests: its own X connection, a mapped parent window that
// listens for the keys an editor hands back, and helpers to send events and pump windows.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/plugin/editor.h"
// X headers last: their macros (None, Bool) clash with names in other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brimholt::window::testing {

// A key event as the server would deliver it to `window`.
inline XEvent make_key_event(Display* display, Window window, bool press, unsigned long keysym, unsigned state,
                             unsigned long time) {
  XEvent e{};
  e.xkey.type = press ? KeyPress : KeyRelease;
  e.xkey.display = display;
  e.xkey.window = window;
  e.xkey.root = DefaultRootWindow(display);
  e.xkey.keycode = XKeysymToKeycode(display, keysym);
  e.xkey.state = state;
  e.xkey.time = time;
  e.xkey.same_screen = True;
  return e;
}

class TestHost {
 public:
  TestHost() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1000, 800, 0, 0, 0);
    XSelectInput(display_, parent_, KeyPressMask | KeyReleaseMask | SubstructureNotifyMask);
    XMapWindow(display_, parent_);
    XSync(display_, False);
  }
  ~TestHost() {
    if (display_ == nullptr) return;
    if (parent_ != 0) XDestroyWindow(display_, parent_);
    XCloseDisplay(display_);
  }
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  Display* display() const { return display_; }
  Window parent() const { return parent_; }
  void forget_parent() { parent_ = 0; }

  plugin::ParentWindow parent_window() const {
    plugin::ParentWindow p;
    p.kind = plugin::ParentWindow::Kind::X11;
    p.handle = parent_;
    return p;
  }

  // The only child of a window (0 when it has none or several).
  Window only_child(Window of) const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, of, &root, &parent, &children, &count);
    const Window child = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return child;
  }

  // Sends a key event to a window as a host or embedder would forward it.
  void send_key(Window to, bool press, unsigned long keysym, unsigned state, unsigned long time) {
    XEvent e = make_key_event(display_, to, press, keysym, state, time);
    XSendEvent(display_, to, False, press ? KeyPressMask : KeyReleaseMask, &e);
  }
  void send_button(Window to, bool press, unsigned button, int x, int y, unsigned long time) {
    XEvent e{};
    e.xbutton.type = press ? ButtonPress : ButtonRelease;
    e.xbutton.display = display_;
    e.xbutton.window = to;
    e.xbutton.root = DefaultRootWindow(display_);
    e.xbutton.button = button;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.time = time;
    e.xbutton.same_screen = True;
    XSendEvent(display_, to, False, press ? ButtonPressMask : ButtonReleaseMask, &e);
  }

  // The key events that reached the parent window so far.
  std::vector<XKeyEvent> keys_at_parent() {
    XSync(display_, False);
    std::vector<XKeyEvent> keys;
    XEvent e;
    while (XCheckWindowEvent(display_, parent_, KeyPressMask | KeyReleaseMask, &e)) keys.push_back(e.xkey);
    return keys;
  }

 private:
  Display* display_ = nullptr;
  Window parent_ = 0;
};

// Calls idle() until the condition holds (true) or a few seconds have passed (false).
inline bool pump_until(plugin::EditorWindow& window, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    window.idle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Calls idle() for a while.
inline void pump_for(plugin::EditorWindow& window, std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    window.idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace brimholt::window::testing
