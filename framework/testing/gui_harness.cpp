#include "framework/testing/gui_harness.h"

#include <imgui.h>

#include <algorithm>

namespace brimholt::testing {

GuiHarness::GuiHarness(HarnessOptions options)
    : options_(options), policy_(std::make_shared<plugin::KeyboardPolicySlot>()) {}

GuiHarness::GuiHarness(std::function<void(gui::Ui&)> frame, std::function<void(gui::Context&)> build,
                       HarnessOptions options)
    : GuiHarness(options) {
  runtime_ = std::make_unique<gui::GuiRuntime>(std::move(build), std::move(frame));
  runtime_->context().set_paint_logging(options_.paint_log);
}

std::unique_ptr<GuiHarness> GuiHarness::for_editor(plugin::PluginInstance& instance, HarnessOptions options) {
  auto editor = instance.plugin().editor(plugin::TaskExecutor::shared());
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor.get());
  if (!gui_editor) return nullptr;
  std::unique_ptr<GuiHarness> h(new GuiHarness(options));
  const plugin::EditorSize size = gui_editor->size();
  h->options_.width = static_cast<float>(size.width);
  h->options_.height = static_cast<float>(size.height);
  h->recorder_ = std::make_shared<RecordingGuiContext>(instance);
  h->runtime_ = gui_editor->create_runtime(h->recorder_, h->policy_);
  h->runtime_->context().set_paint_logging(options.paint_log);
  h->editor_ = std::move(editor);
  return h;
}

GuiHarness::~GuiHarness() = default;

const gui::FrameOutput& GuiHarness::run_frame() {
  gui::FrameInput input;
  input.events = std::move(pending_);
  pending_.clear();
  input.width = options_.width;
  input.height = options_.height;
  input.pixels_per_point = options_.pixels_per_point;
  input.time = time_;
  input.window_focused = focused_;
  output_ = runtime_->run_frame(input);
  time_ += options_.frame_dt;
  return output_;
}

void GuiHarness::run_frames(int n) {
  for (int i = 0; i < n; ++i) run_frame();
}

void GuiHarness::move_to(gui::Vec2 pos) { queue(gui::InputEvent::pointer_moved(pos.x, pos.y)); }

void GuiHarness::press(gui::Vec2 pos, gui::PointerButton b, gui::Modifiers mods) {
  move_to(pos);
  queue(gui::InputEvent::pointer_button(b, true, pos.x, pos.y, mods));
}

void GuiHarness::release(gui::Vec2 pos, gui::PointerButton b, gui::Modifiers mods) {
  move_to(pos);
  queue(gui::InputEvent::pointer_button(b, false, pos.x, pos.y, mods));
}

void GuiHarness::click(gui::Vec2 pos, gui::PointerButton b, gui::Modifiers mods) {
  press(pos, b, mods);
  run_frame();
  release(pos, b, mods);
  run_frame();
}

void GuiHarness::double_click(gui::Vec2 pos) {
  click(pos);
  click(pos);
}

void GuiHarness::drag(gui::Vec2 from, gui::Vec2 to, int steps, gui::Modifiers mods) {
  steps = std::max(steps, 1);
  press(from, gui::PointerButton::Primary, mods);
  run_frame();
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    move_to(from + (to - from) * t);
    run_frame();
  }
  release(to, gui::PointerButton::Primary, mods);
  run_frame();
}

void GuiHarness::key(std::string name, gui::Modifiers mods) {
  queue(gui::InputEvent::key_event(name, true, mods));
  queue(gui::InputEvent::key_event(std::move(name), false, mods));
}

void GuiHarness::type_text(std::string text) { queue(gui::InputEvent::text_event(std::move(text))); }

void GuiHarness::wheel(gui::Vec2 at, float dy, float dx) {
  move_to(at);
  queue(gui::InputEvent::wheel(dx, dy));
}

void GuiHarness::set_window_focused(bool focused) {
  focused_ = focused;
  queue(gui::InputEvent::focus(focused));
}

void GuiHarness::set_size(float width, float height) {
  options_.width = width;
  options_.height = height;
}

const std::vector<gui::PaintRecord>& GuiHarness::paint_log() const { return runtime_->context().paint_log(); }

std::vector<gui::PaintRecord> GuiHarness::find_text(std::string_view needle) const {
  std::vector<gui::PaintRecord> out;
  for (const auto& r : paint_log())
    if (r.kind == gui::PaintRecord::Kind::Text && r.text.find(needle) != std::string::npos) out.push_back(r);
  return out;
}

std::optional<gui::PaintRecord> GuiHarness::text_record(std::string_view text) const {
  for (const auto& r : paint_log())
    if (r.kind == gui::PaintRecord::Kind::Text && r.text == text) return r;
  return std::nullopt;
}

std::optional<gui::Vec2> GuiHarness::text_center(std::string_view text) const {
  if (const auto r = text_record(text)) return r->rect.center();
  return std::nullopt;
}

std::vector<gui::PaintRecord> GuiHarness::find_shapes(gui::PaintRecord::Kind kind, std::optional<gui::Color32> color) const {
  std::vector<gui::PaintRecord> out;
  for (const auto& r : paint_log()) {
    if (r.kind != kind) continue;
    if (color && r.fill != *color && r.stroke.color != *color) continue;
    out.push_back(r);
  }
  return out;
}

std::size_t GuiHarness::count_vertices_with_color(gui::Color32 color) const {
  const ImDrawData* dd = output_.draw_data;
  if (!dd) return 0;
  const ImU32 want = gui::to_straight_packed(color);
  std::size_t n = 0;
  for (int l = 0; l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == want) ++n;
  return n;
}

std::size_t GuiHarness::vertex_count() const {
  const ImDrawData* dd = output_.draw_data;
  return dd ? static_cast<std::size_t>(dd->TotalVtxCount) : 0;
}

}  // namespace brimholt::testing
