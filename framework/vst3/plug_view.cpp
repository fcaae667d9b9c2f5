#include "framework/vst3/plug_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/plugin/guarded.h"
#include "framework/plugin/log.h"
#include "framework/vst3/plugin_object.h"

namespace brimholt::vst3 {

// Forwards run-loop calls to the view while it is attached; afterwards it does nothing and
// lives only as long as the host still holds it.
class PlugView::Pump final : public abi::ITimerHandler, public abi::IEventHandler {
 public:
  explicit Pump(PlugView* view) : view_(view) {}

  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override {
    if (obj == nullptr) return abi::kInvalidArgument;
    *obj = nullptr;
    if (abi::FUnknown::iid.matches(id) || abi::ITimerHandler::iid.matches(id)) {
      *obj = static_cast<abi::ITimerHandler*>(this);
    } else if (abi::IEventHandler::iid.matches(id)) {
      *obj = static_cast<abi::IEventHandler*>(this);
    } else {
      return abi::kNoInterface;
    }
    addRef();
    return abi::kResultOk;
  }
  abi::uint32 BRIMHOLT_VST3_API addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  abi::uint32 BRIMHOLT_VST3_API release() override {
    const abi::uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  void BRIMHOLT_VST3_API onTimer() override {
    plugin::guarded("VST3", "onTimer", [&] {
      if (view_) view_->on_timer();
    });
  }
  void BRIMHOLT_VST3_API onFDIsSet(abi::FileDescriptor /*fd*/) override {
    plugin::guarded("VST3", "onFDIsSet", [&] {
      if (view_) view_->on_events();
    });
  }
  void disconnect() { view_ = nullptr; }

 private:
  ~Pump() = default;
  std::atomic<abi::uint32> refs_{1};
  PlugView* view_;
};

namespace {

// The one platform type of this system's build: the host's X11 window, or its HWND.
#ifdef _WIN32
constexpr const char* kPlatformType = abi::kPlatformTypeHWND;
constexpr plugin::ParentWindow::Kind kParentKind = plugin::ParentWindow::Kind::Win32;
#else
constexpr const char* kPlatformType = abi::kPlatformTypeX11EmbedWindowID;
constexpr plugin::ParentWindow::Kind kParentKind = plugin::ParentWindow::Kind::X11;
#endif

}  // namespace

PlugView* PlugView::create(PluginObject& owner, plugin::EmbeddedEditor& editor) { return new PlugView(owner, editor); }

PlugView::PlugView(PluginObject& owner, plugin::EmbeddedEditor& editor) : owner_(owner), editor_(editor) {
  owner_.addRef();
}

bool PlugView::may_change_editor() const {
  const PlugView* holder = owner_.active_view();
  return holder == nullptr || holder == this;
}

PlugView::~PlugView() {
  detach();
  if (frame_) frame_->release();
  owner_.release();
}

abi::tresult PlugView::queryInterface(const abi::TUID id, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (id == nullptr) return abi::kInvalidArgument;
  if (abi::FUnknown::iid.matches(id) || abi::IPlugView::iid.matches(id)) {
    *obj = static_cast<abi::IPlugView*>(this);
  } else if (abi::IPlugViewContentScaleSupport::iid.matches(id)) {
    *obj = static_cast<abi::IPlugViewContentScaleSupport*>(this);
  } else {
    return abi::kNoInterface;
  }
  addRef();
  return abi::kResultOk;
}

abi::uint32 PlugView::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

abi::uint32 PlugView::release() {
  const abi::uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

abi::tresult PlugView::isPlatformTypeSupported(abi::FIDString type) {
  return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? abi::kResultTrue : abi::kResultFalse;
}

abi::tresult PlugView::attached(void* parent, abi::FIDString type) {
  const abi::tresult result = plugin::guarded("VST3", "attached", abi::kInternalError, [&] {
    if (parent == nullptr || isPlatformTypeSupported(type) != abi::kResultTrue) return abi::kResultFalse;
    // Also refuses while another view of this object has the editor's window open.
    if (editor_.is_open()) return abi::kResultFalse;
    std::string error;
    if (!editor_.open(kParentKind, reinterpret_cast<std::uintptr_t>(parent), owner_.gui_context(), &error)) {
      plugin::log_error("Could not open the editor window: {}", error);
      return abi::kResultFalse;
    }
    // Attached from here on, so that a throw below closes the window again.
    owner_.set_active_view(this);
    attached_ = true;
    if (frame_) {
      void* loop = nullptr;
      if (frame_->queryInterface(abi::IRunLoop::iid.bytes, &loop) == abi::kResultOk && loop) {
        run_loop_ = static_cast<abi::IRunLoop*>(loop);
        pump_ = new Pump(this);
        timer_registered_ = run_loop_->registerTimer(pump_, kFrameIntervalMs) == abi::kResultOk;
        register_descriptor();
      }
    }
    // Hosts without a run loop (every one on Windows) leave frames to a timer of the UI
    // thread's own, where the system has one.
    if (!timer_registered_) {
      own_timer_ =
          platform::UiTimer::start(kFrameIntervalMs, [this] { plugin::guarded("VST3", "timer", [&] { on_timer(); }); });
    }
    if (!timer_registered_ && !own_timer_) {
      plugin::log_warn("The host offers no run loop timer: the editor will not redraw");
    }
    editor_.show();
    return abi::kResultOk;
  });
  if (result == abi::kInternalError) detach();
  return result;
}

void PlugView::register_descriptor() {
  unwatch_descriptor();
  const int fd = editor_.event_fd();
  if (run_loop_ && fd >= 0) fd_registered_ = run_loop_->registerEventHandler(pump_, fd) == abi::kResultOk;
}

void PlugView::unwatch_descriptor() {
  if (run_loop_ && fd_registered_) run_loop_->unregisterEventHandler(pump_);
  fd_registered_ = false;
}

void PlugView::detach() {
  own_timer_.reset();
  unwatch_descriptor();
  if (run_loop_) {
    if (timer_registered_) run_loop_->unregisterTimer(pump_);
    run_loop_->release();
  }
  if (pump_) {
    pump_->disconnect();
    pump_->release();
  }
  pump_ = nullptr;
  run_loop_ = nullptr;
  timer_registered_ = false;
  fd_registered_ = false;
  // Only the view that opened the editor's window closes it: another view of the same
  // object, never attached, leaves it to the one that was.
  if (attached_) {
    owner_.set_active_view(nullptr);
    editor_.close();
  }
  attached_ = false;
}

abi::tresult PlugView::removed() {
  return plugin::guarded("VST3", "removed", abi::kInternalError, [&] {
    detach();
    return abi::kResultOk;
  });
}

abi::tresult PlugView::onWheel(float /*distance*/) { return abi::kResultFalse; }

// The editor window receives keys from the window system itself.
abi::tresult PlugView::onKeyDown(abi::char16, abi::int16, abi::int16) { return abi::kResultFalse; }
abi::tresult PlugView::onKeyUp(abi::char16, abi::int16, abi::int16) { return abi::kResultFalse; }

abi::ViewRect PlugView::to_rect(plugin::PixelSize size) {
  return {0, 0, static_cast<abi::int32>(size.width), static_cast<abi::int32>(size.height)};
}

plugin::PixelSize PlugView::to_pixels(const abi::ViewRect& rect) {
  // An empty or inverted rectangle asks for the smallest size.
  const auto side = [](abi::int32 v) { return static_cast<std::uint32_t>(std::max<abi::int32>(v, 1)); };
  return {side(rect.width()), side(rect.height())};
}

abi::tresult PlugView::getSize(abi::ViewRect* size) {
  if (size == nullptr) return abi::kInvalidArgument;
  *size = to_rect(editor_.size());
  return abi::kResultOk;
}

abi::tresult PlugView::onSize(abi::ViewRect* new_size) {
  if (new_size == nullptr) return abi::kInvalidArgument;
  if (!may_change_editor()) return abi::kResultFalse;
  return plugin::guarded("VST3", "onSize", abi::kResultFalse,
                         [&] { return editor_.set_size(to_pixels(*new_size)) ? abi::kResultOk : abi::kResultFalse; });
}

abi::tresult PlugView::onFocus(abi::TBool /*state*/) { return abi::kResultOk; }

abi::tresult PlugView::setFrame(abi::IPlugFrame* frame) {
  if (frame) frame->addRef();
  if (frame_) frame_->release();
  frame_ = frame;
  return abi::kResultOk;
}

abi::tresult PlugView::canResize() { return editor_.can_resize() ? abi::kResultTrue : abi::kResultFalse; }

abi::tresult PlugView::checkSizeConstraint(abi::ViewRect* rect) {
  if (rect == nullptr) return abi::kInvalidArgument;
  const plugin::PixelSize adjusted = editor_.adjust(to_pixels(*rect));
  rect->right = rect->left + static_cast<abi::int32>(adjusted.width);
  rect->bottom = rect->top + static_cast<abi::int32>(adjusted.height);
  return abi::kResultOk;
}

abi::tresult PlugView::setContentScaleFactor(ScaleFactor factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) return abi::kInvalidArgument;
  if (!may_change_editor()) return abi::kResultFalse;
  const abi::tresult result = plugin::guarded("VST3", "setContentScaleFactor", abi::kInternalError, [&] {
    if (!editor_.set_scale(factor)) return abi::kResultFalse;
    if (editor_.needs_reopen()) {
      // The window draws at the scale it was opened with: open it again. Its connection
      // closes with it, so the run loop stops watching the old descriptor first.
      unwatch_descriptor();
      std::string error;
      if (!editor_.reopen(&error)) {
        plugin::log_error("Could not open the editor window again at scale {}: {}", factor, error);
        detach();
        return abi::kResultOk;  // the scale was taken; the host sees no window until it attaches again
      }
      register_descriptor();
      request_resize();
    }
    return abi::kResultOk;
  });
  // A throw while the window was opened again may have left none open: stop driving it.
  if (result == abi::kInternalError && attached_ && !editor_.is_open()) detach();
  return result;
}

void PlugView::on_timer() {
  editor_.idle();
  follow_editor_size();
  owner_.flush_host_notifications();
}

void PlugView::on_events() { editor_.idle(); }

bool PlugView::ask_frame(plugin::PixelSize size) {
  if (frame_ == nullptr) return false;
  abi::ViewRect rect = to_rect(size);
  return frame_->resizeView(this, &rect) == abi::kResultOk;
}

bool PlugView::request_resize() {
  if (frame_ == nullptr || !editor_.is_open()) return false;
  bool granted = false;
  const auto ask = [this, &granted](plugin::PixelSize size) { return granted = ask_frame(size); };
  // Asked even when the window already has the editor's size: the host's may not.
  if (!editor_.negotiate_size(ask)) ask(editor_.size());
  return granted;
}

void PlugView::follow_editor_size() {
  editor_.negotiate_size([this](plugin::PixelSize size) { return ask_frame(size); });
}

}  // namespace brimholt::vst3
