// The editor view hosts embed: the product's editor window as a child of the host's X11
// window ("X11EmbedWindowID") on Linux or of its HWND ("HWND") on Windows, resizable,
// scaled by the host's content scale factor, and pumped by the host's run loop (a frame
// timer and the window's event descriptor, each calling EditorWindow::idle()) or, where
// the host has none (Windows), by a timer of the UI thread's own. [main thread] Every call comes from the host's UI thread.
// Lifetime: reference counted; holds a reference on its plug-in object, which owns the
// editor the view shows, so the editor outlives every view of it.
#pragma once

#include <atomic>
#include <memory>

#include "framework/platform/ui_timer.h"
#include "framework/plugin/embedded_editor.h"
#include "framework/vst3/abi/view.h"

namespace brimholt::vst3 {

class PluginObject;

class PlugView final : public abi::IPlugView, public abi::IPlugViewContentScaleSupport {
 public:
  // Frame timer period: about 60 frames a second.
  static constexpr abi::TimerInterval kFrameIntervalMs = 16;

  // A new view holding one reference, showing `editor` (owned by `owner`).
  static PlugView* create(PluginObject& owner, plugin::EmbeddedEditor& editor);

  // ---- FUnknown
  abi::tresult BRIMHOLT_VST3_API queryInterface(const abi::TUID id, void** obj) override;
  abi::uint32 BRIMHOLT_VST3_API addRef() override;
  abi::uint32 BRIMHOLT_VST3_API release() override;

  // ---- IPlugView
  abi::tresult BRIMHOLT_VST3_API isPlatformTypeSupported(abi::FIDString type) override;
  abi::tresult BRIMHOLT_VST3_API attached(void* parent, abi::FIDString type) override;
  abi::tresult BRIMHOLT_VST3_API removed() override;
  abi::tresult BRIMHOLT_VST3_API onWheel(float distance) override;
  abi::tresult BRIMHOLT_VST3_API onKeyDown(abi::char16 key, abi::int16 key_code, abi::int16 modifiers) override;
  abi::tresult BRIMHOLT_VST3_API onKeyUp(abi::char16 key, abi::int16 key_code, abi::int16 modifiers) override;
  abi::tresult BRIMHOLT_VST3_API getSize(abi::ViewRect* size) override;
  abi::tresult BRIMHOLT_VST3_API onSize(abi::ViewRect* new_size) override;
  abi::tresult BRIMHOLT_VST3_API onFocus(abi::TBool state) override;
  abi::tresult BRIMHOLT_VST3_API setFrame(abi::IPlugFrame* frame) override;
  abi::tresult BRIMHOLT_VST3_API canResize() override;
  abi::tresult BRIMHOLT_VST3_API checkSizeConstraint(abi::ViewRect* rect) override;

  // ---- IPlugViewContentScaleSupport
  abi::tresult BRIMHOLT_VST3_API setContentScaleFactor(ScaleFactor factor) override;

  // [main thread] What the host's run loop calls (through the pump): a frame is due, or
  // the window's descriptor is readable.
  void on_timer();
  void on_events();

  // The editor asked for the window size now stored in its state: asks the host frame.
  bool request_resize();
  // The editor's size changed without the host (a restored state): the host frame is asked
  // to follow; a refusal puts the editor's size back.
  void follow_editor_size();

 private:
  class Pump;

  PlugView(PluginObject& owner, plugin::EmbeddedEditor& editor);
  ~PlugView();

  static abi::ViewRect to_rect(plugin::PixelSize size);
  // Asks the host frame to resize its window to this size; true when it did.
  bool ask_frame(plugin::PixelSize size);
  static plugin::PixelSize to_pixels(const abi::ViewRect& rect);
  // Registers the window's descriptor with the run loop (again after the window was opened
  // anew on another connection).
  void register_descriptor();
  void unwatch_descriptor();
  void detach();
  // No other view of the same object has the editor's window open.
  bool may_change_editor() const;

  std::atomic<abi::uint32> refs_{1};
  PluginObject& owner_;                // one reference held
  plugin::EmbeddedEditor& editor_;     // the owner's; kept across views
  abi::IPlugFrame* frame_ = nullptr;   // one reference held
  abi::IRunLoop* run_loop_ = nullptr;  // one reference held while attached
  // The timer and descriptor handler registered with the run loop: an object of its own, so
  // the references the run loop keeps on it never keep the view alive.
  Pump* pump_ = nullptr;  // one reference held while attached
  bool timer_registered_ = false;
  std::unique_ptr<platform::UiTimer> own_timer_;  // when the host has no run loop
  bool fd_registered_ = false;
  bool attached_ = false;  // between attached() and removed(): the editor's window is ours
};

}  // namespace brimholt::vst3
