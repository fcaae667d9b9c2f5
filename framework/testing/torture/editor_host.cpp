#include "framework/testing/torture/editor_host.h"

#include <poll.h>

#include <mutex>
#include <vector>

// X headers last: their macros (None, Bool, Status) clash with names in other headers.
#include <X11/Xlib.h>

namespace brimholt::testing::torture {

namespace {

Display* as_display(void* d) { return static_cast<Display*>(d); }

// Which ClapEditorHost answers for which host.
std::mutex g_hosts_mutex;
std::map<const clap_host_t*, ClapEditorHost*> g_hosts;

}  // namespace

// [SECTION] X11 parents

X11Parents::X11Parents() : display_(XOpenDisplay(nullptr)) {}

X11Parents::~X11Parents() {
  if (display_) XCloseDisplay(as_display(display_));
}

unsigned long X11Parents::make(std::uint32_t width, std::uint32_t height) {
  Display* d = as_display(display_);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, std::max<std::uint32_t>(width, 1),
                                       std::max<std::uint32_t>(height, 1), 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void X11Parents::destroy(unsigned long window) {
  XDestroyWindow(as_display(display_), window);
  XSync(as_display(display_), False);
}

void X11Parents::sync() { XSync(as_display(display_), False); }

int X11Parents::children(unsigned long window) {
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(as_display(display_), window, &root, &parent, &kids, &count)) return 0;
  if (kids) XFree(kids);
  return static_cast<int>(count);
}

// [SECTION] CLAP host extensions

ClapEditorHost& ClapEditorHost::self(const clap_host_t* host) {
  std::lock_guard lock(g_hosts_mutex);
  return *g_hosts.at(host);
}

ClapEditorHost::ClapEditorHost(const clap_host_t* host) {
  {
    std::lock_guard lock(g_hosts_mutex);
    g_hosts[host] = this;
  }
  gui_.resize_hints_changed = [](const clap_host_t*) {};
  gui_.request_resize = [](const clap_host_t* h, std::uint32_t, std::uint32_t) {
    ++self(h).resize_requests_;
    return true;
  };
  gui_.request_show = [](const clap_host_t*) { return true; };
  gui_.request_hide = [](const clap_host_t*) { return true; };
  gui_.closed = [](const clap_host_t* h, bool) { ++self(h).closed_; };
  timer_support_.register_timer = [](const clap_host_t* h, std::uint32_t period_ms, clap_id* id) {
    ClapEditorHost& me = self(h);
    if (!id) return false;
    *id = me.next_timer_++;
    me.timers_[*id] = period_ms;
    return true;
  };
  timer_support_.unregister_timer = [](const clap_host_t* h, clap_id id) { return self(h).timers_.erase(id) == 1; };
  fd_support_.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    return self(h).fds_.emplace(fd, flags).second;
  };
  fd_support_.modify_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    auto& fds = self(h).fds_;
    const auto it = fds.find(fd);
    if (it == fds.end()) return false;
    it->second = flags;
    return true;
  };
  fd_support_.unregister_fd = [](const clap_host_t* h, int fd) { return self(h).fds_.erase(fd) == 1; };
}

ClapEditorHost::~ClapEditorHost() {
  std::lock_guard lock(g_hosts_mutex);
  for (auto it = g_hosts.begin(); it != g_hosts.end();) it = it->second == this ? g_hosts.erase(it) : std::next(it);
}

const void* ClapEditorHost::extension(std::string_view id) const {
  if (id == CLAP_EXT_GUI) return &gui_;
  if (id == CLAP_EXT_TIMER_SUPPORT) return &timer_support_;
  if (id == CLAP_EXT_POSIX_FD_SUPPORT) return &fd_support_;
  return nullptr;
}

void ClapEditorHost::pump(const clap_plugin_t* plugin) {
  // Copies: a callback may register or unregister while we walk.
  const std::map<clap_id, std::uint32_t> timers = timers_;
  if (const auto* t = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT))) {
    for (const auto& [id, period] : timers)
      if (timers_.count(id)) t->on_timer(plugin, id);
  }
  const std::map<int, clap_posix_fd_flags_t> fds = fds_;
  const auto* f = static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
  if (!f) return;
  for (const auto& [fd, flags] : fds) {
    pollfd p{fd, static_cast<short>(((flags & CLAP_POSIX_FD_READ) ? POLLIN : 0) | ((flags & CLAP_POSIX_FD_WRITE) ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 0) <= 0) continue;
    clap_posix_fd_flags_t ready = 0;
    if (p.revents & POLLIN) ready |= CLAP_POSIX_FD_READ;
    if (p.revents & POLLOUT) ready |= CLAP_POSIX_FD_WRITE;
    if (p.revents & (POLLERR | POLLHUP)) ready |= CLAP_POSIX_FD_ERROR;
    if (ready && fds_.count(fd)) f->on_fd(plugin, fd, ready);
  }
}

}  // namespace brimholt::testing::torture
