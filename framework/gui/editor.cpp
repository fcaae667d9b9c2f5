/*
 * Opens plugin editor windows and supplies the frames they draw. Spawning builds a runtime from
 * the stored build and frame closures, passes it to the window shell, and wraps the resulting
 * window so that the shared editor state reads as open for as long as the window exists. Size
 * lives in that shared state, while scale and minimum size live in the editor and are copied into
 * the options of each window it opens. One keyboard-policy slot is shared by the shell and the
 * frame closure, which is how a frame's choice reaches the window.
 */
#include "framework/gui/editor.h"

#include <algorithm>
#include <cmath>

#include "framework/gui/host_keyboard_policy.h"

#include "framework/plugin/log.h"
#if BRIMHOLT_HAVE_WINDOW_SHELL
#include "framework/window/window.h"
#endif

namespace brimholt::gui {

namespace {

// The shell's window, marking the editor state open while it exists.
class OpenWindow final : public plugin::EditorWindow {
 public:
  OpenWindow(std::unique_ptr<plugin::EditorWindow> window, std::shared_ptr<plugin::EditorState> state)
      : window_(std::move(window)), state_(std::move(state)) {
    // Uses the member because the parameter has already been moved from.
    state_->set_open(true);
  }
  ~OpenWindow() override {
    // Destroyed explicitly, since members outlive the destructor body: without this the state
    // would read closed while the window was still being torn down.
    window_.reset();
    state_->set_open(false);
  }
  OpenWindow(const OpenWindow&) = delete;
  OpenWindow& operator=(const OpenWindow&) = delete;

  void idle() override { window_->idle(); }
  int event_fd() const override { return window_->event_fd(); }
  void show() override { window_->show(); }
  void hide() override { window_->hide(); }
  void set_size(plugin::EditorSize size) override { window_->set_size(size); }
  bool close_requested() const override { return window_->close_requested(); }
  float scale() const override { return window_->scale(); }

 private:
  std::unique_ptr<plugin::EditorWindow> window_;
  std::shared_ptr<plugin::EditorState> state_;
};

}  // namespace

// A null state is replaced by a fresh one, so the other methods use state_ without checking it.
GuiEditor::GuiEditor(std::shared_ptr<plugin::EditorState> state, EditorBuild build, EditorFrame frame)
    : state_(state ? std::move(state) : plugin::EditorState::create()),
      build_(std::move(build)),
      frame_(std::move(frame)) {}

bool GuiEditor::set_scale_factor(float scale) {
  // The negated comparison also rejects NaN. A rejected scale leaves both the old scale and
  // host_scale_ untouched.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
  // Out-of-range values are accepted but limited: 10 is stored as 8, and 0.1 as 0.25.
  scale_ = std::clamp(scale, 0.25f, 8.0f);
  host_scale_ = true;
  return true;
}

void GuiEditor::set_minimum_size(plugin::EditorSize size) {
  minimum_ = {std::max<std::uint32_t>(size.width, 1), std::max<std::uint32_t>(size.height, 1)};
}

// Works per side: with a minimum of 1200x700, 1000x900 becomes 1200x900.
plugin::EditorSize GuiEditor::adjust_size(plugin::EditorSize size) const {
  return {std::max(size.width, minimum_.width), std::max(size.height, minimum_.height)};
}

bool GuiEditor::set_size(plugin::EditorSize size) {
  state_->set_size(adjust_size(size));
  return true;
}

std::unique_ptr<GuiRuntime> GuiEditor::create_runtime(std::shared_ptr<plugin::GuiContext> context,
                                                      std::shared_ptr<plugin::KeyboardPolicySlot> policy) const {
  if (!policy) policy = std::make_shared<plugin::KeyboardPolicySlot>();
  auto frame = frame_;
  // Copied like the frame closure, so a later set_frame_owns_keyboard_policy affects only runtimes
  // created afterwards.
  const bool owns = frame_owns_policy_;
  return std::make_unique<GuiRuntime>(build_,
                                      [frame, owns, context, policy, setter = plugin::ParamSetter(*context)](Ui& ui) {
                                        // Read before the frame runs, so that a different count
                                        // afterwards shows that the frame set a policy itself.
                                        const std::uint64_t before = policy->changes();
                                        if (frame) frame(ui, setter, *policy);
                                        // Every editor keeps keys from the host by the same rule, unless its frame set a
                                        // policy of its own.
                                        if (!owns && policy->changes() == before)
                                          update_host_keyboard_policy(ui.ctx(), *policy);
                                      });
}

std::unique_ptr<plugin::EditorWindow> GuiEditor::spawn(const plugin::ParentWindow& parent,
                                                       std::shared_ptr<plugin::GuiContext> context) {
  spawn_error_.clear();
  if (!context) {
    spawn_error_ = "no GUI context";
    return nullptr;
  }
#if BRIMHOLT_HAVE_WINDOW_SHELL
  auto policy = std::make_shared<plugin::KeyboardPolicySlot>();
  window::WindowOptions options;
  options.parent = parent;
  options.size = size();
  options.minimum_size = minimum_;
  options.scale = scale_;
  options.resizable = true;
  // Captures copies, so a window already open keeps the minimum it was opened with.
  options.on_resize = [state = state_, minimum = minimum_](plugin::EditorSize size) {
    state->set_size({std::max(size.width, minimum.width), std::max(size.height, minimum.height)});
  };
  options.keyboard_policy = policy;
  if (parent.kind == plugin::ParentWindow::Kind::TopLevel) {
    // A window of our own takes its monitor's scale times the one it was given.
    options.follow_system_dpi = true;
  } else if (!host_scale_) {
    // A host that never gave a scale leaves it to the system: where the shell can tell the
    // monitor's scale, the editor takes it, and the wrapper asks the host for the new size.
    options.follow_system_dpi = true;
    // host_scale_ stays false here, so later embedded windows also follow the system until the
    // host gives a scale.
    options.on_scale_change = [this](float scale) { scale_ = std::clamp(scale, 0.25f, 8.0f); };
  }
  std::string error;
  auto window = window::open_window(options, create_runtime(std::move(context), policy), &error);
  if (!window) {
    // An empty message gets a general one, so a failed spawn still reports a reason.
    spawn_error_ = error.empty() ? "the window shell opened no window" : error;
    plugin::log_debug("Editor window not opened: {}", spawn_error_);
    return nullptr;
  }
  return std::make_unique<OpenWindow>(std::move(window), state_);
#else
  (void)parent;
  spawn_error_ = "this build has no window shell";
  return nullptr;
#endif
}

std::unique_ptr<plugin::Editor> create_editor(std::shared_ptr<plugin::EditorState> state, EditorBuild build,
                                              EditorFrame frame) {
  return std::make_unique<GuiEditor>(std::move(state), std::move(build), std::move(frame));
}

}  // namespace brimholt::gui
