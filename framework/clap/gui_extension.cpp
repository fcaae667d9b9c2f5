#include "framework/clap/gui_extension.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "framework/clap/wrapper.h"
#include "framework/platform/ui_timer.h"
#include "framework/plugin/guarded.h"
#include "framework/plugin/log.h"

namespace brimholt::clap {

// [SECTION] C entry points: each forwards to the instance's extension; nothing may unwind
// into the host.

namespace {

// The one window API of this system's build: the host's X11 window, or its HWND.
#ifdef _WIN32
constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
constexpr plugin::ParentWindow::Kind kParentKind = plugin::ParentWindow::Kind::Win32;
std::uintptr_t parent_handle(const clap_window_t& window) { return reinterpret_cast<std::uintptr_t>(window.win32); }
#else
constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
constexpr plugin::ParentWindow::Kind kParentKind = plugin::ParentWindow::Kind::X11;
std::uintptr_t parent_handle(const clap_window_t& window) { return static_cast<std::uintptr_t>(window.x11); }
#endif

bool is_our_api(const char* api) { return api != nullptr && std::strcmp(api, kWindowApi) == 0; }

// Runs one gui call on the instance's extension. Every call belongs to the host's main
// thread (the editor window and its X connection are not thread safe): one from another
// thread is refused with `failure` and logged, once per instance.
template <class R, class F>
R on_main(const clap_plugin_t* p, const char* what, R failure, F&& f) noexcept {
  return plugin::guarded("CLAP", what, failure, [&]() -> R {
    ClapPlugin& plugin = ClapPlugin::from(p);
    if (!plugin.on_main_thread()) {
      plugin.gui().refuse_off_main_thread(what);
      return failure;
    }
    return f(plugin.gui());
  });
}

template <class F>
void on_main(const clap_plugin_t* p, const char* what, F&& f) noexcept {
  on_main(p, what, 0, [&](GuiExtension& gui) {
    f(gui);
    return 0;
  });
}

}  // namespace

const clap_plugin_gui_t GuiExtension::kGui = {
    [](const clap_plugin_t* p, const char* api, bool floating) {
      return on_main(p, "gui is_api_supported", false,
                     [&](GuiExtension& g) { return g.is_api_supported(api, floating); });
    },
    [](const clap_plugin_t* p, const char** api, bool* floating) {
      return on_main(p, "gui get_preferred_api", false,
                     [&](GuiExtension& g) { return g.get_preferred_api(api, floating); });
    },
    [](const clap_plugin_t* p, const char* api, bool floating) {
      return on_main(p, "gui create", false, [&](GuiExtension& g) { return g.create(api, floating); });
    },
    [](const clap_plugin_t* p) { on_main(p, "gui destroy", [](GuiExtension& g) { g.destroy(); }); },
    [](const clap_plugin_t* p, double scale) {
      return on_main(p, "gui set_scale", false, [&](GuiExtension& g) { return g.set_scale(scale); });
    },
    [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) {
      return on_main(p, "gui get_size", false, [&](GuiExtension& g) { return g.get_size(w, h); });
    },
    [](const clap_plugin_t* p) {
      return on_main(p, "gui can_resize", false, [](GuiExtension& g) { return g.can_resize(); });
    },
    [](const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
      return on_main(p, "gui get_resize_hints", false, [&](GuiExtension& g) { return g.get_resize_hints(hints); });
    },
    [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) {
      return on_main(p, "gui adjust_size", false, [&](GuiExtension& g) { return g.adjust_size(w, h); });
    },
    [](const clap_plugin_t* p, std::uint32_t w, std::uint32_t h) {
      return on_main(p, "gui set_size", false, [&](GuiExtension& g) { return g.set_size(w, h); });
    },
    [](const clap_plugin_t* p, const clap_window_t* window) {
      return on_main(p, "gui set_parent", false, [&](GuiExtension& g) { return g.set_parent(window); });
    },
    [](const clap_plugin_t* p, const clap_window_t* window) {
      return on_main(p, "gui set_transient", false, [&](GuiExtension& g) { return g.set_transient(window); });
    },
    [](const clap_plugin_t* p, const char* title) {
      on_main(p, "gui suggest_title", [&](GuiExtension& g) { g.suggest_title(title); });
    },
    [](const clap_plugin_t* p) { return on_main(p, "gui show", false, [](GuiExtension& g) { return g.show(); }); },
    [](const clap_plugin_t* p) { return on_main(p, "gui hide", false, [](GuiExtension& g) { return g.hide(); }); },
};

const clap_plugin_timer_support_t GuiExtension::kTimerSupport = {
    [](const clap_plugin_t* p, clap_id id) { on_main(p, "timer", [&](GuiExtension& g) { g.on_timer(id); }); },
};

const clap_plugin_posix_fd_support_t GuiExtension::kFdSupport = {
    [](const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) {
      on_main(p, "descriptor", [&](GuiExtension& g) { g.on_fd(fd, flags); });
    },
};

// [SECTION] Set-up

GuiExtension::GuiExtension(const clap_host_t* host, std::shared_ptr<plugin::GuiContext> context,
                           std::function<std::unique_ptr<plugin::Editor>()> make_editor)
    : host_(host), context_(std::move(context)), make_editor_(std::move(make_editor)) {}

GuiExtension::~GuiExtension() { destroy(); }

void GuiExtension::init() {
  auto ext = [this](const char* id) -> const void* {
    return host_ && host_->get_extension ? host_->get_extension(host_, id) : nullptr;
  };
  host_gui_ = static_cast<const clap_host_gui_t*>(ext(CLAP_EXT_GUI));
  host_timers_ = static_cast<const clap_host_timer_support_t*>(ext(CLAP_EXT_TIMER_SUPPORT));
  host_fds_ = static_cast<const clap_host_posix_fd_support_t*>(ext(CLAP_EXT_POSIX_FD_SUPPORT));
  if (host_timers_ && (!host_timers_->register_timer || !host_timers_->unregister_timer)) host_timers_ = nullptr;
  if (host_fds_ && (!host_fds_->register_fd || !host_fds_->unregister_fd)) host_fds_ = nullptr;
}

bool GuiExtension::available() {
  if (!probed_) {
    probed_ = true;
    try {
      if (auto editor = make_editor_ ? make_editor_() : nullptr) {
        editor_ = std::make_unique<plugin::EmbeddedEditor>(std::move(editor));
      }
    } catch (const std::exception& e) {
      plugin::log_error("The editor could not be made: {}", e.what());
    }
    has_editor_.store(editor_ != nullptr, std::memory_order_release);
  }
  return editor_ != nullptr;
}

// [SECTION] clap_plugin_gui

bool GuiExtension::is_api_supported(const char* api, bool is_floating) const { return is_our_api(api) && !is_floating; }

bool GuiExtension::get_preferred_api(const char** api, bool* is_floating) const {
  if (api) *api = kWindowApi;
  if (is_floating) *is_floating = false;
  return true;
}

bool GuiExtension::create(const char* api, bool is_floating) {
  if (!is_api_supported(api, is_floating) || created_ || !available()) return false;
  created_ = true;
  return true;
}

void GuiExtension::destroy() {
  if (!created_) return;
  unregister_pump();
  editor_->close();
  created_ = false;
}

bool GuiExtension::set_scale(double scale) {
  if (!created_ || !std::isfinite(scale) || scale <= 0.0) return false;
  if (!editor_->set_scale(static_cast<float>(scale))) return false;
  if (editor_->needs_reopen()) {
    // The window draws at the scale it was opened with: open it again. Its connection
    // closes with it, so the host stops watching the old descriptor first.
    unwatch_fd();
    std::string error;
    if (!editor_->reopen(&error)) {
      plugin::log_error("The editor window could not be opened again at scale {}: {}", scale, error);
      unregister_pump();
      return true;  // the scale was taken; the host sees no window until set_parent
    }
    register_pump();
    const plugin::PixelSize size = editor_->size();
    if (host_gui_ && host_gui_->request_resize) host_gui_->request_resize(host_, size.width, size.height);
  }
  return true;
}

bool GuiExtension::get_size(std::uint32_t* width, std::uint32_t* height) {
  if (!width || !height || !available()) return false;
  const plugin::PixelSize size = editor_->size();
  *width = size.width;
  *height = size.height;
  return true;
}

bool GuiExtension::can_resize() { return available() && editor_->can_resize(); }

bool GuiExtension::get_resize_hints(clap_gui_resize_hints_t* hints) {
  if (!hints || !available()) return false;
  const bool resizable = editor_->can_resize();
  hints->can_resize_horizontally = resizable;
  hints->can_resize_vertically = resizable;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = 0;
  hints->aspect_ratio_height = 0;
  return true;
}

bool GuiExtension::adjust_size(std::uint32_t* width, std::uint32_t* height) {
  if (!width || !height || !available() || !editor_->can_resize()) return false;
  const plugin::PixelSize adjusted = editor_->adjust({*width, *height});
  *width = adjusted.width;
  *height = adjusted.height;
  return true;
}

bool GuiExtension::set_size(std::uint32_t width, std::uint32_t height) {
  if (!created_) return false;
  return editor_->set_size({width, height});
}

bool GuiExtension::set_parent(const clap_window_t* window) {
  if (!created_ || !window || !is_our_api(window->api) || parent_handle(*window) == 0) return false;
  std::string error;
  if (!editor_->open(kParentKind, parent_handle(*window), context_, &error)) {
    plugin::log_error("The editor window could not be opened: {}", error);
    return false;
  }
  register_pump();
  return true;
}

// Transient windows are for floating editors, which are not offered.
bool GuiExtension::set_transient(const clap_window_t* /*window*/) { return false; }

// A title is for floating editors only.
void GuiExtension::suggest_title(const char* /*title*/) {}

bool GuiExtension::show() {
  if (!created_ || !editor_->is_open()) return false;
  editor_->show();
  return true;
}

bool GuiExtension::hide() {
  if (!created_ || !editor_->is_open()) return false;
  editor_->hide();
  return true;
}

void GuiExtension::refuse_off_main_thread(const char* what) {
  if (!warned_off_main_.exchange(true, std::memory_order_relaxed)) {
    plugin::log_error("The host called {} off its main thread; such gui calls are refused", what);
  }
}

// [SECTION] Event loop

void GuiExtension::on_timer(clap_id timer_id) {
  if (timer_registered_ && timer_id == timer_id_) pump();
}

void GuiExtension::on_own_timer() { pump(); }

void GuiExtension::on_fd(int fd, clap_posix_fd_flags_t /*flags*/) {
  if (fd >= 0 && fd == registered_fd_) pump();
}

void GuiExtension::pump() {
  if (!created_ || !editor_->is_open()) return;
  editor_->idle();
  request_resize();
}

bool GuiExtension::request_resize() {
  if (!created_ || !editor_->is_open()) return false;
  bool granted = true;
  editor_->negotiate_size([this, &granted](plugin::PixelSize size) {
    granted = host_gui_ && host_gui_->request_resize && host_gui_->request_resize(host_, size.width, size.height);
    return granted;
  });
  return granted;
}

void GuiExtension::register_pump() {
  if (!timer_registered_ && host_timers_) {
    clap_id id = CLAP_INVALID_ID;
    if (host_timers_->register_timer(host_, kFramePeriodMs, &id)) {
      timer_registered_ = true;
      timer_id_ = id;
    }
  }
  const int fd = editor_->event_fd();
  if (fd != registered_fd_) {
    unwatch_fd();
    if (fd >= 0 && host_fds_ && host_fds_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) registered_fd_ = fd;
  }
  if (!timer_registered_ && !own_timer_) {
    // Where the system lends a timer of the UI thread's own (Windows), frames come from it.
    own_timer_ =
        platform::UiTimer::start(kFramePeriodMs, [this] { plugin::guarded("CLAP", "timer", [&] { on_own_timer(); }); });
  }
  if (!timer_registered_ && !own_timer_ && !warned_no_pump_) {
    warned_no_pump_ = true;
    if (registered_fd_ >= 0) {
      plugin::log_warn("The host offers no timer: the editor redraws only on input");
    } else {
      plugin::log_warn("The host offers no timer and no descriptor support: the editor will not redraw");
    }
  }
}

void GuiExtension::unwatch_fd() {
  if (registered_fd_ >= 0) host_fds_->unregister_fd(host_, registered_fd_);
  registered_fd_ = -1;
}

void GuiExtension::unregister_pump() {
  own_timer_.reset();
  if (timer_registered_) host_timers_->unregister_timer(host_, timer_id_);
  timer_registered_ = false;
  timer_id_ = CLAP_INVALID_ID;
  unwatch_fd();
}

}  // namespace brimholt::clap
