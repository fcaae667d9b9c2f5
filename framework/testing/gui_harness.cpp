#include "framework/testing/gui_harness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>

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

std::vector<gui::PaintRecord> GuiHarness::find_shapes(gui::PaintRecord::Kind kind,
                                                      std::optional<gui::Color32> color) const {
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

std::vector<GuiHarness::DrawnText> GuiHarness::drawn_texts() const {
  std::vector<DrawnText> out;
  const ImDrawData* dd = output_.draw_data;
  if (!dd) return out;
  ImFontAtlas* atlas = runtime_->imgui_context()->IO.Fonts;
  struct GlyphRef {
    const ImFont* font;
    const ImFontGlyph* glyph;
  };
  std::map<std::pair<float, float>, GlyphRef> by_uv;
  for (const ImFont* font : atlas->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible) by_uv.emplace(std::make_pair(g.U0, g.V0), GlyphRef{font, &g});
  const float ppp = options_.pixels_per_point;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& vtx = dd->CmdLists[l]->VtxBuffer;
    DrawnText run;
    float pen_end = 0.0f;
    float line_top = 0.0f;
    float space = 0.0f;
    bool open = false;
    const auto close = [&] {
      if (open && !run.text.empty()) out.push_back(run);
      run = {};
      open = false;
    };
    for (int i = 0; i + 3 < vtx.Size;) {
      const auto it = by_uv.find({vtx[i].uv.x, vtx[i].uv.y});
      if (it == by_uv.end() || vtx[i + 2].uv.x != it->second.glyph->U1 || vtx[i + 2].uv.y != it->second.glyph->V1) {
        ++i;
        continue;
      }
      const ImFontGlyph& g = *it->second.glyph;
      const float h = g.Y1 - g.Y0;
      const float scale = h > 0.0f ? (vtx[i + 2].pos.y - vtx[i].pos.y) / h : 1.0f;
      const float pen = vtx[i].pos.x - g.X0 * scale;
      const float top = vtx[i].pos.y - g.Y0 * scale;
      if (open && (std::fabs(top - line_top) > 0.5f || pen < pen_end - 1.0f)) close();
      if (open) {
        const float gap = pen - pen_end;
        if (space > 0.0f && gap > 0.5f * space)
          run.text.append(static_cast<std::size_t>(std::lround(gap / space)), ' ');
      } else {
        open = true;
        line_top = top;
        run.rect = gui::Rect::nothing();
        const ImFontGlyph* sp = it->second.font->FindGlyphNoFallback(' ');
        space = sp ? sp->AdvanceX * scale : 0.0f;
      }
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, g.Codepoint);
      run.text += utf8;
      run.rect = run.rect.union_with(
          {{vtx[i].pos.x / ppp, vtx[i].pos.y / ppp}, {vtx[i + 2].pos.x / ppp, vtx[i + 2].pos.y / ppp}});
      pen_end = pen + g.AdvanceX * scale;
      i += 4;
    }
    close();
  }
  return out;
}

std::optional<GuiHarness::DrawnText> GuiHarness::find_drawn_text(std::string_view needle) const {
  for (auto& t : drawn_texts())
    if (t.text.find(needle) != std::string::npos) return t;
  return std::nullopt;
}

std::size_t GuiHarness::vertex_count() const {
  const ImDrawData* dd = output_.draw_data;
  return dd ? static_cast<std::size_t>(dd->TotalVtxCount) : 0;
}

}  // namespace brimholt::testing
