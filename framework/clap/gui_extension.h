// The CLAP gui extension of one plug-in instance: the product's editor embedded ("x11" on
// Linux, "win32" on Windows; never floating) in the host's window, pumped by the host's
// timer (timer-support) or, where the host offers none, a timer of the UI thread's own
// where the system has one (Windows), and, where the host offers posix-fd-support, by the
// window's X connection becoming readable.
// Editor size changes that do not come from the host (the editor's own request, a restored
// state) are asked of the host with gui.request_resize.
// [main thread] Every function, as the CLAP gui rules say (the C entry points refuse calls
// from other threads); not real-time safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/clap/abi/clap.h"
#include "framework/platform/ui_timer.h"
#include "framework/plugin/embedded_editor.h"

namespace brimholt::clap {

class GuiExtension {
 public:
  // Host timer period for frames: about 60 a second.
  static constexpr std::uint32_t kFramePeriodMs = 16;

  // `make_editor` returns the product's editor or null (then no gui is offered); it is
  // called once, on the first use. `context` is what the editor edits through.
  GuiExtension(const clap_host_t* host, std::shared_ptr<plugin::GuiContext> context,
               std::function<std::unique_ptr<plugin::Editor>()> make_editor);
  // Closes an editor the host left open, giving its timer and descriptor back.
  ~GuiExtension();
  GuiExtension(const GuiExtension&) = delete;
  GuiExtension& operator=(const GuiExtension&) = delete;

  // Looks the host's gui, timer-support and posix-fd-support extensions up (plug-in init).
  void init();
  // Whether the product has an editor; makes the editor on the first call. [main thread]
  bool available();
  // What available() found, without making anything: false until it was called. [any thread]
  bool known_available() const { return has_editor_.load(std::memory_order_acquire); }

  // ---- clap_plugin_gui
  bool is_api_supported(const char* api, bool is_floating) const;
  bool get_preferred_api(const char** api, bool* is_floating) const;
  bool create(const char* api, bool is_floating);
  void destroy();
  bool set_scale(double scale);
  bool get_size(std::uint32_t* width, std::uint32_t* height);
  bool can_resize();
  bool get_resize_hints(clap_gui_resize_hints_t* hints);
  bool adjust_size(std::uint32_t* width, std::uint32_t* height);
  bool set_size(std::uint32_t width, std::uint32_t height);
  bool set_parent(const clap_window_t* window);
  bool set_transient(const clap_window_t* window);
  void suggest_title(const char* title);
  bool show();
  bool hide();

  // ---- the host's event loop
  void on_timer(clap_id timer_id);
  void on_own_timer();
  void on_fd(int fd, clap_posix_fd_flags_t flags);

  // The editor asks for the size now in its state (GuiContext::request_resize). True when
  // the window has that size afterwards.
  bool request_resize();

  // A gui call came from another thread than the host's main thread: logged once.
  // [any thread]
  void refuse_off_main_thread(const char* what);

  bool created() const { return created_; }
  // The editor once made (null before, and for a product without one).
  plugin::EmbeddedEditor* editor() { return editor_.get(); }

  static const clap_plugin_gui_t kGui;
  static const clap_plugin_timer_support_t kTimerSupport;
  static const clap_plugin_posix_fd_support_t kFdSupport;

 private:
  // Registers the frame timer once and the window's descriptor (again when the window
  // was opened anew with another connection).
  void register_pump();
  void unregister_pump();
  // Stops the host watching the window's descriptor (before the window closes it).
  void unwatch_fd();
  void pump();

  const clap_host_t* host_;
  std::shared_ptr<plugin::GuiContext> context_;
  std::function<std::unique_ptr<plugin::Editor>()> make_editor_;
  const clap_host_gui_t* host_gui_ = nullptr;
  const clap_host_timer_support_t* host_timers_ = nullptr;
  const clap_host_posix_fd_support_t* host_fds_ = nullptr;

  bool probed_ = false;
  std::atomic<bool> has_editor_{false};
  std::unique_ptr<plugin::EmbeddedEditor> editor_;  // null when the product has none
  bool created_ = false;
  bool timer_registered_ = false;
  std::unique_ptr<platform::UiTimer> own_timer_;  // when the host has no timer
  clap_id timer_id_ = CLAP_INVALID_ID;
  int registered_fd_ = -1;
  bool warned_no_pump_ = false;
  std::atomic<bool> warned_off_main_{false};
};

}  // namespace brimholt::clap
