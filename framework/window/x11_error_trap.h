// Catches X protocol errors caused by our own requests on one of our connections, so that a
// bad parent window id or a host that destroyed the parent first turns into a logged failure
// instead of Xlib's default handler ending the host process. Errors of other connections (the
// host's) go to the handler that was installed before. [gui thread]
#pragma once
// Include after the project's other headers: X defines macros such as None and Bool.

#include <X11/Xlib.h>

namespace brimholt::window {

// While one is alive on a thread, errors on its display from that thread are recorded
// instead of handled by the process-wide handler. Scopes may nest (the inner one wins). A lost
// connection inside a scope does not end the process: the flag given to
// watch_connection_loss for that display is set instead, and Xlib's calls on the display
// return at once from then on.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server to process everything sent so far and returns the first error
  // code seen in this scope (0 when none), then forgets it.
  int sync_and_take_error();

 private:
  Display* display_;
  Display* outer_display_;
  int outer_error_;
};

// Sets *lost when the connection of `display` breaks inside an XErrorTrap scope on it.
// `lost` must outlive the display.
void watch_connection_loss(Display* display, bool* lost);

}  // namespace brimholt::window
