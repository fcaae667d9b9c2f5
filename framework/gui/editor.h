// The editor API products use: `create_editor` turns the shared editor state, an optional
// user state, a build closure and a frame closure into the framework's `plugin::Editor`.
//
// - The build closure runs once per GUI context (each time a window opens), before the
//   first frame: the design system's theme is installed there.
// - The frame closure runs every frame with the root UI, the parameter setter (edits reach
//   the host as automation), the host keyboard-policy slot and the user state. After it the
//   editor hands the slot the policy of every product's editor (host_keyboard_policy.h)
//   when the keyboard state changed; a frame that sets a policy itself keeps its own.
// - The user state is created with the editor and outlives its windows; the framework keeps
//   it behind a mutex that is held while a frame runs.
// - Opening a window goes through the window shell; resizing it writes the editor state's
//   size. The host's DPI scale (set_scale_factor) applies to windows opened afterwards;
//   until a host gives one, embedded windows follow the system's DPI where the shell can
//   tell it (the editor's scale then follows the window's).
//
// [gui thread] unless noted.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "framework/gui/runtime.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::gui {

using EditorBuild = std::function<void(Context&)>;

// The smallest window the suite's editors lay out in without overlapping or cutting text or
// losing a control: every editor made here keeps at least this size on every path (host
// resize requests and hints, the standalone window's size hints, a stored smaller size).
// An editor whose layout holds smaller may lower it with GuiEditor::set_minimum_size.
inline constexpr plugin::EditorSize kMinimumEditorSize{1200, 700};
using EditorFrame = std::function<void(Ui&, const plugin::ParamSetter&, plugin::KeyboardPolicySlot&)>;

class GuiEditor final : public plugin::Editor {
 public:
  GuiEditor(std::shared_ptr<plugin::EditorState> state, EditorBuild build, EditorFrame frame);

  std::unique_ptr<plugin::EditorWindow> spawn(const plugin::ParentWindow& parent,
                                              std::shared_ptr<plugin::GuiContext> context) override;
  // Why the last spawn opened no window (the caller reports it).
  std::string spawn_error() const override { return spawn_error_; }
  // The stored size, or the minimum where the stored size is smaller.
  plugin::EditorSize size() const override { return adjust_size(state_->size()); }
  plugin::EditorSize minimum_size() const override { return minimum_; }
  void set_minimum_size(plugin::EditorSize size);
  // The frame hands the host keyboard policy over itself in every frame (a product with a
  // keyboard mode of its own): the editor then never sends the common policy after it.
  void set_frame_owns_keyboard_policy(bool owns) { frame_owns_policy_ = owns; }
  bool set_scale_factor(float scale) override;
  float scale_factor() const override { return scale_; }
  // Each side at least the minimum's.
  plugin::EditorSize adjust_size(plugin::EditorSize size) const override;
  bool set_size(plugin::EditorSize size) override;

  // The frame source of one window without opening it (headless tests, offscreen renders).
  // The GUI context and the policy slot are kept alive by the runtime.
  std::unique_ptr<GuiRuntime> create_runtime(std::shared_ptr<plugin::GuiContext> context,
                                             std::shared_ptr<plugin::KeyboardPolicySlot> policy) const;

  const std::shared_ptr<plugin::EditorState>& state() const { return state_; }

 private:
  std::shared_ptr<plugin::EditorState> state_;
  EditorBuild build_;
  EditorFrame frame_;
  float scale_ = 1.0f;
  bool host_scale_ = false;  // set_scale_factor was called
  plugin::EditorSize minimum_ = kMinimumEditorSize;
  bool frame_owns_policy_ = false;
  std::string spawn_error_;
};

// An editor without user state.
std::unique_ptr<plugin::Editor> create_editor(std::shared_ptr<plugin::EditorState> state, EditorBuild build,
                                              EditorFrame frame);

// An editor with a user state of type S, handed (locked) to every frame.
template <class S>
std::unique_ptr<plugin::Editor> create_editor(
    std::shared_ptr<plugin::EditorState> state, S user_state, EditorBuild build,
    std::type_identity_t<std::function<void(Ui&, const plugin::ParamSetter&, plugin::KeyboardPolicySlot&, S&)>> frame) {
  struct Locked {
    explicit Locked(S v) : value(std::move(v)) {}
    std::mutex mutex;
    S value;
  };
  auto locked = std::make_shared<Locked>(std::move(user_state));
  return create_editor(std::move(state), std::move(build),
                       [locked, frame = std::move(frame)](Ui& ui, const plugin::ParamSetter& setter,
                                                          plugin::KeyboardPolicySlot& policy) {
                         std::lock_guard lock(locked->mutex);
                         frame(ui, setter, policy, locked->value);
                       });
}

}  // namespace brimholt::gui
