// Headless GUI harness: runs frames of any editor (or any frame closure) with scripted input
// and no renderer. Fonts are built, draw lists are kept for inspection, the paint log lists
// what painters drew (texts with their rects, fonts and colours; shapes with their geometry
// and colours), and an editor's parameter gestures go to a recording GUI context.
//
// Scripted input is queued and delivered with the next frame; every frame advances GUI time
// by `frame_dt` seconds. `click` presses in one frame and releases in the next, `drag`
// presses, moves in steps (one frame each) and releases. [test thread]
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/editor.h"
#include "framework/gui/runtime.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::testing {

struct HarnessOptions {
  float width = 1600.0f;  // logical size; an editor's harness uses its editor state's size
  float height = 900.0f;
  float pixels_per_point = 1.0f;
  double frame_dt = 1.0 / 60.0;
  bool paint_log = true;
};

class GuiHarness {
 public:
  // Any frame closure in a context of its own; `build` runs once before the first frame.
  explicit GuiHarness(std::function<void(gui::Ui&)> frame, std::function<void(gui::Context&)> build = {},
                      HarnessOptions options = {});
  // The editor of a plug-in instance (Plugin::editor), with a recording GUI context over the
  // instance. Returns nullptr when the plug-in has no editor of this GUI layer.
  static std::unique_ptr<GuiHarness> for_editor(plugin::PluginInstance& instance, HarnessOptions options = {});
  ~GuiHarness();

  // ---- frames
  const gui::FrameOutput& run_frame();
  void run_frames(int n);
  const gui::FrameOutput& last_output() const { return output_; }

  // ---- scripted input (delivered with the next frame)
  void queue(gui::InputEvent e) { pending_.push_back(std::move(e)); }
  void move_to(gui::Vec2 pos);
  void press(gui::Vec2 pos, gui::PointerButton b = gui::PointerButton::Primary, gui::Modifiers mods = {});
  void release(gui::Vec2 pos, gui::PointerButton b = gui::PointerButton::Primary, gui::Modifiers mods = {});
  // Frame 1: move and press; frame 2: release. Runs both frames.
  void click(gui::Vec2 pos, gui::PointerButton b = gui::PointerButton::Primary, gui::Modifiers mods = {});
  // Two clicks in four frames (well inside the double-click time).
  void double_click(gui::Vec2 pos);
  // Press at `from`, `steps` frames of movement to `to`, release there. Runs the frames.
  void drag(gui::Vec2 from, gui::Vec2 to, int steps = 4, gui::Modifiers mods = {});
  // A key press and its release in the same frame (not run).
  void key(std::string name, gui::Modifiers mods = {});
  void type_text(std::string text);
  void wheel(gui::Vec2 at, float dy, float dx = 0.0f);
  void set_window_focused(bool focused);
  void set_size(float width, float height);

  // ---- what there is to look at
  gui::Context& context() { return runtime_->context(); }
  gui::GuiRuntime& runtime() { return *runtime_; }
  // The recording context (editor harnesses only; nullptr otherwise).
  RecordingGuiContext* recorder() { return recorder_.get(); }
  plugin::KeyboardPolicySlot& policy() { return *policy_; }
  double time() const { return time_; }

  const std::vector<gui::PaintRecord>& paint_log() const;
  // Text records whose text contains `needle` (all when empty).
  std::vector<gui::PaintRecord> find_text(std::string_view needle) const;
  // The first text record equal to `text`.
  std::optional<gui::PaintRecord> text_record(std::string_view text) const;
  // The centre of the first drawn text equal to `text` (to click it).
  std::optional<gui::Vec2> text_center(std::string_view text) const;
  // Shape records of a kind, optionally only those with this fill or stroke colour.
  std::vector<gui::PaintRecord> find_shapes(gui::PaintRecord::Kind kind,
                                            std::optional<gui::Color32> color = std::nullopt) const;
  // Text as drawn this frame, native widgets' included: runs of glyphs on one line decoded
  // from the draw lists (spaces are inferred from the gaps), with their rects in logical
  // points, in drawing order.
  struct DrawnText {
    std::string text;
    gui::Rect rect;
  };
  std::vector<DrawnText> drawn_texts() const;
  // The first drawn run containing `needle`.
  std::optional<DrawnText> find_drawn_text(std::string_view needle) const;
  // Vertices in this frame's draw data whose colour is `color` (premultiplied) as handed to
  // the toolkit, and the total.
  std::size_t count_vertices_with_color(gui::Color32 color) const;
  std::size_t vertex_count() const;

 private:
  GuiHarness(HarnessOptions options);

  HarnessOptions options_;
  std::unique_ptr<plugin::Editor> editor_;
  std::shared_ptr<RecordingGuiContext> recorder_;
  std::shared_ptr<plugin::KeyboardPolicySlot> policy_;
  std::unique_ptr<gui::GuiRuntime> runtime_;
  gui::InputEvents pending_;
  gui::FrameOutput output_;
  double time_ = 0.0;
  bool focused_ = true;
};

}  // namespace brimholt::testing
