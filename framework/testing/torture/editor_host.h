// The host side of editors for the torture checks: top-level X11 windows to embed editors
// in (on $DISPLAY, which the test runner points at a private Xvfb), and a CLAP host's gui,
// timer-support and posix-fd-support extensions with the pump a host's event loop runs.
// [test thread]: the main thread of the plug-ins it serves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/clap/abi/clap.h"
#include "framework/clap/abi/ext/gui.h"
#include "framework/clap/abi/ext/posix_fd_support.h"
#include "framework/clap/abi/ext/timer_support.h"

namespace brimholt::testing::torture {

// One X connection and the parent windows made on it.
class X11Parents {
 public:
  X11Parents();  // opens $DISPLAY
  ~X11Parents();
  X11Parents(const X11Parents&) = delete;
  X11Parents& operator=(const X11Parents&) = delete;

  bool ok() const { return display_ != nullptr; }
  // A mapped top-level window of this size; its X11 id.
  unsigned long make(std::uint32_t width, std::uint32_t height);
  void destroy(unsigned long window);
  // Round trip to the server, so requests made so far have been handled.
  void sync();
  // Child windows of a parent (the editor's window, once embedded).
  int children(unsigned long window);

 private:
  void* display_ = nullptr;  // Display*
};

// The editor-related host extensions the plug-ins of one host see. Serve them through
// TestHost::extension_hook before an instance is created.
class ClapEditorHost {
 public:
  explicit ClapEditorHost(const clap_host_t* host);  // the host whose calls it answers
  ~ClapEditorHost();
  ClapEditorHost(const ClapEditorHost&) = delete;
  ClapEditorHost& operator=(const ClapEditorHost&) = delete;

  const void* extension(std::string_view id) const;

  // What a host's event loop does once: every registered timer fires, every registered
  // descriptor that is ready is reported.
  void pump(const clap_plugin_t* plugin);

  std::size_t timers() const { return timers_.size(); }
  std::size_t fds() const { return fds_.size(); }
  int resize_requests() const { return resize_requests_; }
  int closed() const { return closed_; }

 private:
  static ClapEditorHost& self(const clap_host_t* host);

  clap_host_gui_t gui_{};
  clap_host_timer_support_t timer_support_{};
  clap_host_posix_fd_support_t fd_support_{};
  std::map<clap_id, std::uint32_t> timers_;  // id -> period in ms
  std::map<int, clap_posix_fd_flags_t> fds_;
  clap_id next_timer_ = 1;
  int resize_requests_ = 0;
  int closed_ = 0;
};

}  // namespace brimholt::testing::torture
