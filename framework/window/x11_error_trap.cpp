#include <mutex>

#include "framework/plugin/log.h"
// X headers last: their macros (None, Bool, Status) clash with names in other headers.
#include "framework/window/x11_error_trap.h"

namespace brimholt::window {

namespace {

struct ThreadTrap {
  Display* display = nullptr;
  int first_error = 0;
};
thread_local ThreadTrap t_trap;

std::mutex g_install_mutex;
int g_installs = 0;
XErrorHandler g_previous = nullptr;

int trap_handler(Display* display, XErrorEvent* event) {
  if (t_trap.display != nullptr && display == t_trap.display) {
    if (t_trap.first_error == 0) t_trap.first_error = event->error_code;
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    plugin::log_debug("window: X error {} ({}) on request {}.{}", static_cast<int>(event->error_code), text,
                      static_cast<int>(event->request_code), static_cast<int>(event->minor_code));
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, event) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display)
    : display_(display), outer_display_(t_trap.display), outer_error_(t_trap.first_error) {
  {
    std::lock_guard lock(g_install_mutex);
    if (g_installs++ == 0) g_previous = XSetErrorHandler(trap_handler);
  }
  t_trap.display = display_;
  t_trap.first_error = 0;
}

XErrorTrap::~XErrorTrap() {
  // Errors of requests still in flight are read by a later scope on this connection: every
  // call on our connections happens inside one.
  t_trap.display = outer_display_;
  t_trap.first_error = outer_error_;
  std::lock_guard lock(g_install_mutex);
  if (--g_installs == 0) {
    XErrorHandler current = XSetErrorHandler(g_previous);
    // Someone installed a handler of their own meanwhile: keep theirs.
    if (current != trap_handler) XSetErrorHandler(current);
    g_previous = nullptr;
  }
}

int XErrorTrap::sync_and_take_error() {
  XSync(display_, False);
  const int error = t_trap.first_error;
  t_trap.first_error = 0;
  return error;
}

}  // namespace brimholt::window
