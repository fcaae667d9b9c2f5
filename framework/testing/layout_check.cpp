/*
 * Finds layout faults by comparing the rectangles a GUI frame logged. Paint records are first
 * reduced to text that can be seen; each text is then held against its reach and against later
 * texts of its layer, and interactive widgets are held against their reach. The findings collect
 * in one report, in that order. The two functions that take sizes feed this check: for each size
 * they build a new headless harness, run some frames and then read its logs.
 */
#include "framework/testing/layout_check.h"

#include <algorithm>
#include <cstdio>

#include "framework/gui/editor.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::testing {

namespace {

std::string rect_text(const gui::Rect& r) {
  char buf[96];
  // One decimal is enough to tell apart rectangles that differ by more than the default tolerance
  // of one point.
  std::snprintf(buf, sizeof(buf), "(%.1f, %.1f)-(%.1f, %.1f)", static_cast<double>(r.min.x),
                static_cast<double>(r.min.y), static_cast<double>(r.max.x), static_cast<double>(r.max.y));
  return buf;
}

// An empty string counts as blank too, since all_of holds for an empty range.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
}

// Whether `inner` lies inside `outer`, give or take `tolerance` on every side.
bool inside(const gui::Rect& inner, const gui::Rect& outer, float tolerance) {
  // With a tolerance of 1, an inner right edge at 100.8 passes against an outer one at 100, and
  // 101.5 does not.
  return inner.min.x >= outer.min.x - tolerance && inner.min.y >= outer.min.y - tolerance &&
         inner.max.x <= outer.max.x + tolerance && inner.max.y <= outer.max.y + tolerance;
}

// Text that leaves no mark on screen is dropped here, so it can neither overlap nor be clipped.
bool shown_text(const gui::PaintRecord& r) {
  return r.kind == gui::PaintRecord::Kind::Text && !blank(r.text) && !r.text_color.is_invisible() &&
         r.rect.is_positive();
}

}  // namespace

bool LayoutReport::has(LayoutFinding::Kind kind) const {
  return std::any_of(findings.begin(), findings.end(), [kind](const LayoutFinding& f) { return f.kind == kind; });
}

std::string LayoutReport::describe() const {
  std::string out;
  for (const LayoutFinding& f : findings) {
    // There is no default case; a new kind needs its own label here, or its line would start
    // without one.
    switch (f.kind) {
      case LayoutFinding::Kind::TextOverlap: out += "overlapping texts: "; break;
      case LayoutFinding::Kind::TextClipped: out += "clipped text: "; break;
      case LayoutFinding::Kind::WidgetUnreachable: out += "unreachable widget: "; break;
    }
    out += f.what + "\n";
  }
  return out;
}

LayoutReport check_layout(const std::vector<gui::PaintRecord>& paints, const std::vector<gui::WidgetRecord>& widgets,
                          float tolerance) {
  LayoutReport report;
  // These pointers refer into paints, which must stay unchanged while the checks run.
  std::vector<const gui::PaintRecord*> texts;
  for (const gui::PaintRecord& r : paints)
    if (shown_text(r)) texts.push_back(&r);

  for (const gui::PaintRecord* t : texts) {
    // Clipping is judged by reach and overlap by clip. A text outside its clip is therefore no
    // finding here as long as its reach still holds it.
    if (!inside(t->rect, t->reach, tolerance))
      report.findings.push_back({LayoutFinding::Kind::TextClipped, "\"" + t->text + "\" at " + rect_text(t->rect) +
                                                                       " shown only in " + rect_text(t->reach)});
  }
  // What of each text shows: texts scrolled out of view overlap nothing.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const gui::Rect a = texts[i]->rect.intersect(texts[i]->clip);
    if (!a.is_positive()) continue;
    // Starting at i + 1 reports each pair once and keeps a text from being compared with itself.
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      // Layers may cover one another, so only texts of the same layer can collide.
      if (texts[j]->layer != texts[i]->layer) continue;
      const gui::Rect b = texts[j]->rect.intersect(texts[j]->clip);
      // The same text painted twice in one place is one text (a glow under its face).
      if (texts[j]->text == texts[i]->text && texts[j]->rect.min == texts[i]->rect.min) continue;
      const gui::Rect both = a.intersect(b);
      // Both sides must exceed the tolerance: at 1, a shared strip 40 wide and 0.8 high is not
      // reported, while one 40 by 3 is.
      if (both.width() > tolerance && both.height() > tolerance)
        report.findings.push_back(
            {LayoutFinding::Kind::TextOverlap, "\"" + texts[i]->text + "\" at " + rect_text(texts[i]->rect) +
                                                   " and \"" + texts[j]->text + "\" at " + rect_text(texts[j]->rect)});
    }
  }
  for (const gui::WidgetRecord& w : widgets) {
    // Widgets that sense neither click nor drag cannot be missed by a user, and those without area
    // have nothing to reach.
    if (!(w.sense.click || w.sense.drag) || !w.rect.is_positive()) continue;
    if (!inside(w.rect, w.reach, tolerance))
      report.findings.push_back(
          {LayoutFinding::Kind::WidgetUnreachable, std::string(w.native ? "toolkit widget" : "widget") + " at " +
                                                       rect_text(w.rect) + " outside " + rect_text(w.reach)});
  }
  return report;
}

LayoutReport check_layout(const gui::Context& ctx, float tolerance) {
  return check_layout(ctx.paint_log(), ctx.widget_log(), tolerance);
}

std::vector<plugin::EditorSize> layout_check_sizes(const plugin::Editor& editor) {
  std::vector<plugin::EditorSize> sizes;
  for (const plugin::EditorSize s :
       {editor.minimum_size(), plugin::EditorSize{1600, 900}, plugin::EditorSize{2560, 1440}}) {
    const plugin::EditorSize accepted = editor.adjust_size(s);
    // A size counts as accepted only when adjust_size() returns it unchanged. The search removes
    // repeats: an editor whose minimum is 1600 x 900 gets that size once. The result is empty if
    // all three are altered.
    if (accepted == s && std::find(sizes.begin(), sizes.end(), s) == sizes.end()) sizes.push_back(s);
  }
  return sizes;
}

std::optional<std::vector<SizedLayoutReport>> check_editor_layout(plugin::PluginInstance& instance,
                                                                  const std::vector<plugin::EditorSize>& sizes,
                                                                  const std::function<void(gui::Context&)>& prepare) {
  std::vector<SizedLayoutReport> out;
  for (const plugin::EditorSize size : sizes) {
    // A new harness for each size starts with its own GUI context, so what prepare opened at one
    // size does not carry over. The instance is shared, however, so parameter changes made by
    // prepare last into the next size.
    auto harness = GuiHarness::for_editor(instance);
    // The editor is looked for inside the loop, so an empty list of sizes gives an empty result
    // rather than nullopt.
    if (!harness) return std::nullopt;
    harness->set_size(static_cast<float>(size.width), static_cast<float>(size.height));
    if (prepare) prepare(harness->context());
    harness->run_frames(4);
    out.push_back({size, check_layout(harness->context())});
  }
  return out;
}

std::vector<SizedLayoutReport> check_frame_layout(const std::function<void(gui::Ui&)>& frame,
                                                  const std::vector<plugin::EditorSize>& sizes,
                                                  const std::function<void(gui::Context&)>& build) {
  std::vector<SizedLayoutReport> out;
  for (const plugin::EditorSize size : sizes) {
    // The frame closure is shared by the harnesses, so state it captures carries over from one
    // size to the next, unlike the context that build sets up.
    GuiHarness harness(frame, build,
                       {.width = static_cast<float>(size.width), .height = static_cast<float>(size.height)});
    harness.run_frames(4);
    out.push_back({size, check_layout(harness.context())});
  }
  return out;
}

}  // namespace brimholt::testing
