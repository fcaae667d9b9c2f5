#include "framework/vst3/plug_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    if (view_) view_->on_timer();
  }
  void BRIMHOLT_VST3_API onFDIsSet(abi::FileDescriptor /*fd*/) override {
    if (view_) view_->on_events();
  }
  void disconnect() { view_ = nullptr; }

 private:
  ~Pump() = default;
  std::atomic<abi::uint32> refs_{1};
  PlugView* view_;
};

PlugView* PlugView::create(PluginObject& owner, std::unique_ptr<plugin::Editor> editor) {
  return new PlugView(owner, std::move(editor));
}

PlugView::PlugView(PluginObject& owner, std::unique_ptr<plugin::Editor> editor)
    : owner_(owner), editor_(std::move(editor)) {
  owner_.addRef();
  scale_ = editor_->scale_factor() > 0.0f ? editor_->scale_factor() : 1.0f;
}

PlugView::~PlugView() {
  detach();
  if (frame_) frame_->release();
  editor_.reset();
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
  return type != nullptr && std::strcmp(type, abi::kPlatformTypeX11EmbedWindowID) == 0 ? abi::kResultTrue
                                                                                       : abi::kResultFalse;
}

abi::tresult PlugView::attached(void* parent, abi::FIDString type) {
  if (parent == nullptr || isPlatformTypeSupported(type) != abi::kResultTrue) return abi::kResultFalse;
  if (window_) return abi::kResultFalse;
  plugin::ParentWindow where;
  where.kind = plugin::ParentWindow::Kind::X11;
  where.handle = reinterpret_cast<std::uintptr_t>(parent);
  window_ = editor_->spawn(where, owner_.gui_context());
  if (!window_) {
    plugin::log_error("Could not open the editor window");
    return abi::kResultFalse;
  }
  if (frame_) {
    void* loop = nullptr;
    if (frame_->queryInterface(abi::IRunLoop::iid.bytes, &loop) == abi::kResultOk && loop) {
      run_loop_ = static_cast<abi::IRunLoop*>(loop);
      pump_ = new Pump(this);
      timer_registered_ = run_loop_->registerTimer(pump_, kFrameIntervalMs) == abi::kResultOk;
      const int fd = window_->event_fd();
      if (fd >= 0) fd_registered_ = run_loop_->registerEventHandler(pump_, fd) == abi::kResultOk;
    }
  }
  if (!timer_registered_) plugin::log_warn("The host offers no run loop timer: the editor will not redraw");
  owner_.set_active_view(this);
  window_->show();
  return abi::kResultOk;
}

void PlugView::detach() {
  if (run_loop_) {
    if (timer_registered_) run_loop_->unregisterTimer(pump_);
    if (fd_registered_) run_loop_->unregisterEventHandler(pump_);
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
  if (window_) owner_.set_active_view(nullptr);
  window_.reset();
}

abi::tresult PlugView::removed() {
  detach();
  return abi::kResultOk;
}

abi::tresult PlugView::onWheel(float /*distance*/) { return abi::kResultFalse; }

// The editor window receives keys from the X server itself.
abi::tresult PlugView::onKeyDown(abi::char16, abi::int16, abi::int16) { return abi::kResultFalse; }
abi::tresult PlugView::onKeyUp(abi::char16, abi::int16, abi::int16) { return abi::kResultFalse; }

abi::ViewRect PlugView::physical_rect(plugin::EditorSize logical) const {
  const auto scaled = [this](std::uint32_t v) {
    return static_cast<abi::int32>(std::lround(static_cast<double>(v) * static_cast<double>(scale_)));
  };
  return {0, 0, scaled(logical.width), scaled(logical.height)};
}

plugin::EditorSize PlugView::logical_size(const abi::ViewRect& rect) const {
  const auto unscaled = [this](abi::int32 v) {
    return static_cast<std::uint32_t>(std::max<long>(1, std::lround(static_cast<double>(v) / static_cast<double>(scale_))));
  };
  return {unscaled(rect.width()), unscaled(rect.height())};
}

abi::tresult PlugView::getSize(abi::ViewRect* size) {
  if (size == nullptr) return abi::kInvalidArgument;
  *size = physical_rect(editor_->size());
  return abi::kResultOk;
}

abi::tresult PlugView::onSize(abi::ViewRect* new_size) {
  if (new_size == nullptr) return abi::kInvalidArgument;
  const plugin::EditorSize logical = editor_->adjust_size(logical_size(*new_size));
  if (!editor_->set_size(logical)) return abi::kResultFalse;
  if (window_) window_->set_size(logical);
  return abi::kResultOk;
}

abi::tresult PlugView::onFocus(abi::TBool /*state*/) { return abi::kResultOk; }

abi::tresult PlugView::setFrame(abi::IPlugFrame* frame) {
  if (frame) frame->addRef();
  if (frame_) frame_->release();
  frame_ = frame;
  return abi::kResultOk;
}

abi::tresult PlugView::canResize() { return editor_->can_resize() ? abi::kResultTrue : abi::kResultFalse; }

abi::tresult PlugView::checkSizeConstraint(abi::ViewRect* rect) {
  if (rect == nullptr) return abi::kInvalidArgument;
  const abi::ViewRect adjusted = physical_rect(editor_->adjust_size(logical_size(*rect)));
  rect->right = rect->left + adjusted.right;
  rect->bottom = rect->top + adjusted.bottom;
  return abi::kResultOk;
}

abi::tresult PlugView::setContentScaleFactor(ScaleFactor factor) {
  if (!std::isfinite(factor) || factor <= 0.0f) return abi::kInvalidArgument;
  if (!editor_->set_scale_factor(factor)) return abi::kResultFalse;
  const bool changed = factor != scale_;
  scale_ = factor;
  if (changed && window_) request_resize();
  return abi::kResultOk;
}

void PlugView::on_timer() {
  if (window_) window_->idle();
  owner_.flush_host_notifications();
}

void PlugView::on_events() {
  if (window_) window_->idle();
}

bool PlugView::request_resize() {
  if (frame_ == nullptr) return false;
  abi::ViewRect rect = physical_rect(editor_->size());
  return frame_->resizeView(this, &rect) == abi::kResultOk;
}

}  // namespace brimholt::vst3
