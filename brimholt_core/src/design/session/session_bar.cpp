// The session bar.
#include "brimholt_core/src/design/session/session_bar.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/session/sound_session_memory.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::core {

namespace {

constexpr Color kIcon = palette::kMutedText;
constexpr Color kSelectorText = palette::kText;
constexpr Color kStatusText = palette::kAlert;
constexpr float kIconStroke = 1.8f;
constexpr std::string_view kCompareTooltip =
    "Compare complete A/B sound states; both slots initially contain this session's state.";

void paint_icon(gui::Painter& p, gui::Rect rect, SessionIcon icon, Color color) {
  const float s = std::fmin(0.3f * rect.height(), 11.0f);
  const float cx = rect.center().x;
  const float cy = rect.center().y;
  const gui::Stroke stroke(kIconStroke, color);
  const float v = (icon == SessionIcon::Previous || icon == SessionIcon::Undo) ? -1.0f : 1.0f;
  switch (icon) {
    case SessionIcon::Previous:
    case SessionIcon::Next: {
      const gui::Vec2 pts[3] = {
          {cx - 0.3f * v * s, cy - 0.7f * s}, {cx + 0.4f * v * s, cy}, {cx - 0.3f * v * s, cy + 0.7f * s}};
      p.line(pts, stroke);
      break;
    }
    case SessionIcon::Save: {
      gui::Vec2 pts[10];
      for (int k = 0; k < 10; ++k) {
        const float angle = (static_cast<float>(k) * 36.0f - 90.0f) * std::numbers::pi_v<float> / 180.0f;
        const float r = (k % 2 == 0) ? s : 0.45f * s;
        pts[k] = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
      }
      p.closed_line(pts, stroke);
      break;
    }
    case SessionIcon::Undo:
    case SessionIcon::Redo: {
      const gui::Vec2 tip{cx + 0.7f * v * s, cy - 0.35f * s};
      p.cubic_bezier({cx - 0.6f * v * s, cy + 0.65f * s}, {cx - 1.5f * v * s, cy - s},
                     {cx + 0.1f * v * s, cy - 0.35f * s}, tip, stroke);
      p.line_segment(tip, {cx + 0.25f * v * s, cy - 0.8f * s}, stroke);
      p.line_segment(tip, {cx + 0.25f * v * s, cy + 0.1f * s}, stroke);
      break;
    }
  }
}

void paint_compare(gui::Painter& p, gui::Rect rect, bool hovered, bool b_active, Color accent) {
  paint_backdrop(p, rect, 10.0f, accent, accent);
  p.rect_filled(rect.shrink(2.0f), 8.0f, accent.scaled(hovered ? 0.2f : 0.1f));
  const gui::FontId font = gui::FontId::proportional(rect.height() >= 30.0f ? 17.0f : 12.0f);
  p.text(rect.center(), gui::Align2::center_center(), b_active ? "B / A" : "A / B", font, accent);
}

}  // namespace

std::string_view session_icon_tooltip(SessionIcon icon) {
  switch (icon) {
    case SessionIcon::Previous: return "Previous saved preset";
    case SessionIcon::Next: return "Next saved preset";
    case SessionIcon::Save: return "Save current sound as a named preset";
    case SessionIcon::Undo: return "Undo the last sound edit";
    case SessionIcon::Redo: return "Redo the last sound edit";
  }
  return {};
}

SessionBarLayout session_bar_layout(gui::Rect b, gui::Rect c) {
  const float w = c.width();
  const auto span = [&](float from, float to) {
    return gui::Rect::from_ltrb(c.left() + from, c.top(), c.left() + to, c.bottom());
  };
  SessionBarLayout l;
  l.previous = gui::Rect::from_ltrb(b.left() + 5.0f, b.top() + 6.0f, b.left() + 35.0f, b.bottom() - 6.0f);
  l.selector = gui::Rect::from_ltrb(b.left() + 41.0f, b.top(), b.right() - 77.0f, b.bottom());
  l.save = gui::Rect::from_ltrb(b.right() - 71.0f, b.top() + 6.0f, b.right() - 41.0f, b.bottom() - 6.0f);
  l.next = gui::Rect::from_ltrb(b.right() - 35.0f, b.top() + 6.0f, b.right() - 5.0f, b.bottom() - 6.0f);
  l.compare = span(0.0f, std::fmin(0.33f * w, 76.0f));
  l.undo = span(0.44f * w, 0.64f * w);
  l.redo = span(0.71f * w, 0.91f * w);
  return l;
}

SessionBarIds session_bar_ids(gui::Id scope, std::string_view product_id) {
  const gui::Id key = sound_session_key(scope, product_id);
  SessionBarIds ids;
  ids.previous = key.with("previous");
  ids.next = key.with("next");
  ids.selector = key.with("preset-selector");
  ids.selector_popup = ids.selector.with("popup");
  ids.save = key.with("save-preset");
  ids.save_popup = ids.save.with("popup");
  ids.name_field = ids.save.with("name");
  ids.compare = key.with("compare-ab");
  ids.undo = key.with("sound-undo");
  ids.redo = key.with("sound-redo");
  return ids;
}

gui::Response session_icon_button(gui::Ui& ui, gui::Rect rect, gui::Id id, SessionIcon icon, Color accent,
                                  bool enabled) {
  gui::Response r = ui.interact(rect, id, enabled ? gui::Sense::click_only() : gui::Sense::hover());
  const Color color = !enabled ? kIcon.scaled(0.35f) : r.hovered() ? accent : kIcon;
  if (ui.is_rect_visible(rect)) {
    gui::Painter p = ui.painter();
    paint_icon(p, rect, icon, color);
  }
  r.on_hover_text(session_icon_tooltip(icon));
  return r;
}

void preset_list(gui::Ui& ui, const SoundSession& session, std::optional<PresetEntry>& chosen) {
  if (session.presets.empty()) {
    ui.label(gui::RichText("No saved presets").weak());
    return;
  }
  for (const PresetEntry& entry : session.presets)
    if (ui.selectable_label(entry.name == session.selected, entry.name).clicked()) chosen = entry;
}

bool preset_save_form(gui::Ui& ui, SoundSession& session, std::string_view product_id, plugin::GuiContext& context,
                      gui::Id name_field_id) {
  ui.label("Preset name");
  gui::TextEdit::singleline(&session.name_input).id(name_field_id).show(ui);
  bool saved = false;
  if (ui.button("Save preset").clicked()) {
    session.save_preset(product_id, context.get_state());
    saved = !session.status.has_value();
  }
  if (session.status) ui.label(gui::RichText(*session.status).color(kStatusText));
  return saved;
}

void sound_session_ui(gui::Ui& ui, plugin::GuiContext& context, std::string_view product_id, gui::Rect bar,
                      gui::Rect compare, Color accent) {
  gui::Context& ctx = ui.ctx();
  const auto shared = find_or_create_sound_session(ctx.memory(), ui.id(), context, product_id);
  auto session = shared->lock();
  session->poll(ctx.time(), input_activity(ctx), ctx.input().any_button_down(), context);

  const SessionBarLayout l = session_bar_layout(bar, compare);
  const SessionBarIds ids = session_bar_ids(ui.id(), product_id);
  gui::Painter painter = ui.painter();
  const Color panel = accent.scaled(0.28f);
  paint_backdrop(painter, bar, bar.height() / 2.0f, panel, panel);

  // Previous and next.
  const bool listed = !session->presets.empty();
  const bool previous =
      session_icon_button(ui, l.previous, ids.previous, SessionIcon::Previous, accent, listed).clicked();
  const bool next = session_icon_button(ui, l.next, ids.next, SessionIcon::Next, accent, listed).clicked();
  std::optional<PresetEntry> chosen;
  if (previous || next) {
    if (const auto index = session->step_preset(previous ? PresetDirection::Previous : PresetDirection::Next))
      chosen = session->presets[*index];
  }

  // The selector and its list.
  const gui::Response selector = ui.interact(l.selector, ids.selector, gui::Sense::click_only());
  if (ui.is_rect_visible(l.selector)) {
    ui.painter_at(l.selector)
        .text(l.selector.center(), gui::Align2::center_center(), session->selected, gui::FontId::proportional(16.0f),
              kSelectorText);
  }
  if (selector.clicked()) ctx.toggle_popup(ids.selector_popup);
  gui::popup_below_widget(
      ui, ids.selector_popup, selector, [&](gui::Ui& list) { preset_list(list, *session, chosen); }, l.selector.width(),
      gui::UiKind::ComboList);

  // Save and its form.
  const gui::Response save = session_icon_button(ui, l.save, ids.save, SessionIcon::Save, accent, true);
  if (save.clicked()) ctx.toggle_popup(ids.save_popup);
  gui::popup_below_widget(
      ui, ids.save_popup, save,
      [&](gui::Ui& form) {
        if (preset_save_form(form, *session, product_id, context, ids.name_field)) ctx.close_popup(ids.save_popup);
      },
      0.0f, gui::UiKind::Menu);

  if (chosen) session->recall(context, *chosen);

  // Compare, undo, redo.
  gui::Response ab = ui.interact(l.compare, ids.compare, gui::Sense::click_only());
  if (ui.is_rect_visible(l.compare)) paint_compare(painter, l.compare, ab.hovered(), session->b_active, accent);
  ab.on_hover_text(kCompareTooltip);
  if (ab.clicked()) session->switch_slots(context);

  const bool can_undo = session->history.can_undo();
  if (session_icon_button(ui, l.undo, ids.undo, SessionIcon::Undo, accent, can_undo).clicked()) session->undo(context);
  const bool can_redo = session->history.can_redo();
  if (session_icon_button(ui, l.redo, ids.redo, SessionIcon::Redo, accent, can_redo).clicked()) session->redo(context);
}

}  // namespace brimholt::core
