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
XIOErrorHandler g_previous_io = nullptr;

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

// A lost connection of ours (the server went away, a client killed ours): Xlib's default
// handler would end the process, which inside a host is the host. Returning hands the loss to
// the connection's exit handler (watch_connection_loss) and Xlib's calls on it return at once
// from then on. Other connections keep the handler installed before.
int io_trap_handler(Display* display) {
  if (t_trap.display != nullptr && display == t_trap.display) {
    plugin::log_warn("window: the connection to the X server was lost");
    return 0;
  }
  return g_previous_io != nullptr ? g_previous_io(display) : 0;
}

}  // namespace

void watch_connection_loss(Display* display, bool* lost) {
  XSetIOErrorExitHandler(
      display, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, lost);
}

XErrorTrap::XErrorTrap(Display* display)
    : display_(display), outer_display_(t_trap.display), outer_error_(t_trap.first_error) {
  {
    std::lock_guard lock(g_install_mutex);
    if (g_installs++ == 0) {
      g_previous = XSetErrorHandler(trap_handler);
      g_previous_io = XSetIOErrorHandler(io_trap_handler);
    }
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
    XIOErrorHandler current_io = XSetIOErrorHandler(g_previous_io);
    if (current_io != io_trap_handler) XSetIOErrorHandler(current_io);
    g_previous = nullptr;
    g_previous_io = nullptr;
  }
}

int XErrorTrap::sync_and_take_error() {
  XSync(display_, False);
  const int error = t_trap.first_error;
  t_trap.first_error = 0;
  return error;
}

}  // namespace brimholt::window
