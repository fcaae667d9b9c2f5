/*
 * Measures, places, draws and reads input for the basic widgets, and runs the bodies of menus and
 * popups. A show() call works out a size from the style and text, reserves a rectangle in the Ui,
 * and returns a Response for it; values are edited through pointers the caller owns. Labels,
 * buttons, check boxes and bars are painted here, with the response taken first because colours
 * depend on it. Text fields, drag values and submenu entries instead hand their rectangle to Dear
 * ImGui between begin_native and end_native, and whatever they push must be popped before leaving.
 * Popup bodies get a nested Ui, whose width is remembered between frames for lists.
 */
#include "framework/gui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/gui/containers.h"
#include "framework/gui/popup_body.h"

namespace brimholt::gui {

namespace {

// Default used when a label sets no wrapping itself. A list takes its width from its contents, so
// wrapping there would fold text into a width that is not settled yet.
bool label_wraps(const Ui& ui) {
  switch (ui.kind()) {
    case UiKind::Menu:
    case UiKind::ComboList: return false;
    default: return ui.layout().is_vertical();
  }
}

// True where rows stretch across the full width, so that the highlight and click area cover the
// whole line of the list.
bool in_list(const Ui& ui) { return ui.kind() == UiKind::Menu || ui.kind() == UiKind::ComboList; }

// Doubles '%' so user text can sit inside a printf-style format.
std::string escape_percent(std::string_view s) {
  std::string out;
  for (const char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Start of the code point that ends before byte i; 0 stays 0. Continuation bytes have the form
// 10xxxxxx and are stepped over: in "aé" (61 C3 A9), going back from 3 passes A9 and stops at 1,
// so a cut there does not split the é.
std::size_t utf8_prev(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) --i;
  return i;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Label

std::string truncate_text(const FontSystem& fonts, std::string_view text, const FontId& font, float max_width) {
  if (fonts.text_size(text, font).x <= max_width) return std::string(text);
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::size_t end = text.size();
  // Drops one code point per turn and measures again with the ellipsis attached, because the width
  // of the cut text alone would not tell whether both fit. If nothing fits, the bare ellipsis is
  // returned, even when it is wider than max_width.
  while (end > 0) {
    end = utf8_prev(text, end);
    std::string candidate(text.substr(0, end));
    candidate += kEllipsis;
    if (fonts.text_size(candidate, font).x <= max_width) return candidate;
  }
  return std::string(kEllipsis);
}

Response Label::show(Ui& ui) const {
  const Style& style = ui.style();
  const FontId font = text_.font(style, TextStyle::Body);
  const Color32 color = text_.color_or(style, style.visuals.text_color());
  const FontSystem& fonts = ui.ctx().fonts();
  // Truncation overrides wrapping, and an explicit wrap() overrides the default of the layout.
  const bool wraps = !truncate_ && wrap_.value_or(label_wraps(ui));
  // A negative width stands for no wrapping, so a wrapping label in a full row is held at 1 or
  // more to avoid being taken for an unwrapped one.
  const float wrap_width = wraps ? std::max(ui.available_width(), 1.0f) : -1.0f;
  std::string shown = truncate_ ? truncate_text(fonts, text_.text(), font, ui.available_width()) : text_.text();
  // The measurement uses the same wrap width as the drawing below; otherwise the reserved
  // rectangle would not match the painted lines.
  const Vec2 size = fonts.text_size(shown, font, wrap_width);
  auto [rect, resp] = ui.allocate_exact_size(size, sense_);
  // Logged even where it cannot be seen, so a label pushed out of its panel shows in the log.
  if (ui.is_rect_visible(rect) || ui.ctx().paint_logging())
    ui.painter().text_wrapped(rect.min, shown, font, color, wrap_width);
  return resp;
}

Response Ui::label(const RichText& text) { return Label(text).show(*this); }
Response Ui::small(std::string_view text) { return label(RichText(text).small()); }
Response Ui::heading(std::string_view text) { return label(RichText(text).heading()); }
Response Ui::monospace(std::string_view text) { return label(RichText(text).monospace()); }
Response Ui::strong(std::string_view text) { return label(RichText(text).strong()); }
Response Ui::colored_label(Color32 color, std::string_view text) { return label(RichText(text).color(color)); }

// ---------------------------------------------------------------------------------------
// [SECTION] Buttons

std::vector<std::string> wrap_words(const FontSystem& fonts, std::string_view text, const FontId& font,
                                    float max_width) {
  // Greedy filling: a word joins the current line if the result still fits, else it starts the
  // next. When "Save all" fits but "Save all files" does not, the lines are "Save all" and
  // "files".
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    // At the last word find gives npos, which min turns into the text's size; i then becomes size
    // + 1 and ends the loop.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    i = end + 1;
    // Leading, trailing and repeated spaces give empty words. Skipping them means words are
    // rejoined with a single space.
    if (word.empty()) continue;
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    // The check for an empty line lets a word that is too wide through, without pushing a blank
    // line before it.
    if (!line.empty() && fonts.text_size(candidate, font).x > max_width) {
      lines.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(candidate);
    }
  }
  // Empty or all-space text still gives one empty line, so the result has at least one element and
  // callers may use front() or divide by the count.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

Response Button::show(Ui& ui) const {
  const Style& style = ui.style();
  const FontId font = text_.font(style, small_ ? TextStyle::Small : TextStyle::Button);
  // A small button drops its vertical padding, and further down also the minimum interaction
  // height, so it stays as tall as its text unless min_size asks for more.
  const Vec2 pad = small_ ? Vec2{style.spacing.button_padding.x, 0.0f} : style.spacing.button_padding;
  const FontSystem& fonts = ui.ctx().fonts();
  std::vector<std::string> lines{text_.text()};
  Vec2 text_size = fonts.text_size(text_.text(), font);
  // The padding counts towards the width: with 100 available and 4 of padding per side, a caption
  // wider than 92 is broken into lines of at most 92 where its words allow.
  if (wrap_ && text_size.x + 2.0f * pad.x > ui.available_width()) {
    lines = wrap_words(fonts, text_.text(), font, std::max(ui.available_width() - 2.0f * pad.x, 1.0f));
    text_size = {0.0f, 0.0f};
    for (const std::string& l : lines) {
      const Vec2 ls = fonts.text_size(l, font);
      // The block is as wide as its widest line and as tall as all lines together.
      text_size = {std::max(text_size.x, ls.x), text_size.y + ls.y};
    }
  }
  Vec2 desired = text_size + pad * 2.0f;
  if (!small_) desired.y = std::max(desired.y, style.spacing.interact_size.y);
  desired = desired.max(min_size_);
  if (in_list(ui)) desired.x = std::max(desired.x, ui.available_width());
  auto [rect, resp] = ui.allocate_exact_size(desired, sense_);
  if (ui.is_rect_visible(rect)) {
    const WidgetVisuals& v = style.interact(resp);
    Painter p = ui.painter();
    // A frameless button still gets its frame while hovered, pressed or selected, so it shows that
    // it reacts.
    const bool draw_frame = frame_ || resp.hovered() || resp.is_pointer_button_down_on() || selected_;
    if (draw_frame) {
      // An explicit fill or stroke wins over the selection colours, which win over those for the
      // interaction state.
      const Color32 fill = fill_.value_or(selected_ ? style.visuals.selection.bg_fill : v.bg_fill);
      const Stroke stroke = stroke_.value_or(selected_ ? style.visuals.selection.stroke : v.bg_stroke);
      p.rect(rect.expand(v.expansion), rounding_.value_or(v.rounding), fill, stroke);
    }
    // The caption's own colour comes first, then the selection colour if selected, then the
    // style's override, then the colour of the interaction state.
    const Color32 fallback =
        selected_ ? style.visuals.selection.stroke.color : style.visuals.override_text_color.value_or(v.text_color());
    const Color32 color = text_.color_or(style, fallback);
    if (lines.size() == 1) {
      p.text(rect.center(), Align2::center_center(), lines.front(), font, color);
    } else {
      // The lines share one font, so dividing the total gives the height of a line. Three lines of
      // 14 make 42, and the first starts 21 above the centre.
      const float line_height = text_size.y / static_cast<float>(lines.size());
      float y = rect.center().y - text_size.y * 0.5f;
      for (const std::string& l : lines) {
        p.text({rect.center().x, y}, Align2::center_top(), l, font, color);
        y += line_height;
      }
    }
  }
  // Kept outside the visibility test so that closing does not depend on drawing. For a button in a
  // menu, this code leaves the menu open.
  if (resp.clicked() && ui.kind() == UiKind::ComboList) ui.close_menu();
  return resp;
}

Response Ui::button(const RichText& text) { return Button(text).show(*this); }
Response Ui::small_button(const RichText& text) { return Button(text).small().show(*this); }

Response SelectableLabel::show(Ui& ui) const {
  const Style& style = ui.style();
  const FontId font = text_.font(style, TextStyle::Button);
  const Vec2 pad = style.spacing.button_padding;
  const Vec2 text_size = ui.ctx().fonts().text_size(text_.text(), font);
  Vec2 desired = text_size + pad * 2.0f;
  desired.y = std::max(desired.y, style.spacing.interact_size.y);
  if (in_list(ui)) desired.x = std::max(desired.x, ui.available_width());
  auto [rect, resp] = ui.allocate_exact_size(desired, Sense::click_only());
  if (ui.is_rect_visible(rect)) {
    const WidgetVisuals v = style.interact_selectable(resp, selected_);
    Painter p = ui.painter();
    // At rest an unselected label has no background; keyboard focus counts here too, so the
    // focused entry can be seen.
    if (selected_ || resp.hovered() || resp.is_pointer_button_down_on() || resp.has_focus()) {
      p.rect(rect.expand(v.expansion), v.rounding, selected_ ? style.visuals.selection.bg_fill : v.weak_bg_fill,
             selected_ ? Stroke() : v.bg_stroke);
    }
    const Color32 fallback =
        selected_ ? style.visuals.selection.stroke.color : style.visuals.override_text_color.value_or(v.text_color());
    // List entries align at the left padding so captions form a column; elsewhere the caption is
    // centred.
    const float x = in_list(ui) ? rect.left() + pad.x : rect.center().x;
    p.text({x, rect.center().y}, in_list(ui) ? Align2::left_center() : Align2::center_center(), text_.text(), font,
           text_.color_or(style, fallback));
  }
  if (resp.clicked() && ui.kind() == UiKind::ComboList) ui.close_menu();
  return resp;
}

Response Ui::selectable_label(bool selected, const RichText& text) {
  return SelectableLabel(selected, text).show(*this);
}

Response Ui::toggle_value(bool* value, const RichText& text) {
  // The label is drawn with the value from before the click, so the new highlight appears in the
  // next frame.
  Response r = SelectableLabel(*value, text).show(*this);
  if (r.clicked()) {
    *value = !*value;
    r.mark_changed();
  }
  return r;
}

Response Checkbox::show(Ui& ui) const {
  const Style& style = ui.style();
  const FontId font = text_.font(style, TextStyle::Body);
  const Vec2 text_size = ui.ctx().fonts().text_size(text_.text(), font);
  const float box = style.spacing.icon_width;
  // Without a caption the gap goes too, leaving the box alone in the width.
  const float gap = text_.is_empty() ? 0.0f : style.spacing.item_spacing.x * 0.5f;
  const Vec2 desired{box + gap + text_size.x, std::max({box, text_size.y, style.spacing.interact_size.y})};
  auto [rect, resp] = ui.allocate_exact_size(desired, Sense::click_only());
  // Toggled before painting, so the mark shows the new value in the same frame. The click area
  // includes the caption as well as the box.
  if (resp.clicked()) {
    *value_ = !*value_;
    resp.mark_changed();
  }
  if (ui.is_rect_visible(rect)) {
    const WidgetVisuals& v = style.interact(resp);
    Painter p = ui.painter();
    const Rect b = Rect::from_min_size({rect.left(), rect.center().y - box * 0.5f}, Vec2::splat(box));
    p.rect(b.expand(v.expansion), v.rounding, v.bg_fill, v.bg_stroke);
    if (*value_) {
      // The corners of the tick are fractions of the box, so it scales with the icon width. In a
      // box of 20 it runs from (4.4, 10) through (8.4, 15) to (16, 4.4), measured from the top
      // left.
      const Vec2 pts[3] = {{b.left() + box * 0.22f, b.center().y},
                           {b.left() + box * 0.42f, b.bottom() - box * 0.25f},
                           {b.right() - box * 0.2f, b.top() + box * 0.22f}};
      p.line(pts, v.fg_stroke);
    }
    if (!text_.is_empty()) {
      p.text({b.right() + gap, rect.center().y}, Align2::left_center(), text_.text(), font,
             text_.color_or(style, style.visuals.text_color()));
    }
  }
  return resp;
}

Response Ui::checkbox(bool* value, const RichText& text) { return Checkbox(value, text).show(*this); }

void Ui::separator() {
  const Style& s = style();
  const float space = 6.0f;
  const Stroke stroke = s.visuals.widgets.noninteractive.bg_stroke;
  // The line runs across the direction of the layout: vertical between items of a row, horizontal
  // between stacked items.
  if (layout_.is_horizontal()) {
    // Reaches down to the bottom of the row so far, but is at least as tall as a normal control,
    // which matters when it comes first in the row.
    const float h = std::max(s.spacing.interact_size.y, row_bottom_ - cursor_.y);
    const Rect r = allocate_space({space, h});
    painter().line_segment({r.center().x, r.top()}, {r.center().x, r.bottom()}, stroke);
  } else {
    // Read before allocating, since the ends of the line come from the room that was free at that
    // point.
    const Rect avail = available_rect();
    const Rect r = allocate_space({avail.width(), space});
    painter().line_segment({avail.left(), r.center().y}, {avail.right(), r.center().y}, stroke);
  }
}

Response ProgressBar::show(Ui& ui) const {
  const Style& style = ui.style();
  const float w = width_.value_or(ui.available_width());
  // Follows the body font: size 14 gives a height of 8.4, and very small fonts stop at 4.
  const float h = std::max(style.font(TextStyle::Body).size * 0.6f, 4.0f);
  auto [rect, resp] = ui.allocate_exact_size({w, h}, Sense::hover());
  if (ui.is_rect_visible(rect)) {
    // Infinity is treated like NaN and shows an empty bar, not a full one. The test comes first
    // because clamp would pass NaN through.
    const float f = std::isfinite(fraction_) ? std::clamp(fraction_, 0.0f, 1.0f) : 0.0f;
    const float rounding = h * 0.5f;
    Painter p = ui.painter();
    p.rect_filled(rect, rounding, style.visuals.extreme_bg_color);
    if (f > 0.0f) {
      const Rect filled = Rect::from_ltrb(rect.left(), rect.top(), rect.left() + rect.width() * f, rect.bottom());
      p.rect_filled(filled, rounding, fill_.value_or(style.visuals.selection.bg_fill));
    }
  }
  return resp;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Native text field and drag value

Response TextEdit::show(Ui& ui) const {
  // Reserves the space, then lets Dear ImGui run the field inside it and copies the outcome into
  // the Response. The toolkit calls between begin_native and end_native depend on their order.
  Context& ctx = ui.ctx();
  const Style& style = ui.style();
  const Id id = id_ ? *id_ : ui.next_auto_id();
  const FontId font = font_.value_or(style.font(TextStyle::Body));
  const Vec2 pad{4.0f, style.spacing.button_padding.y};
  // A wish of 200 with 150 left gives 150; the lower bound of 1 keeps the width positive in a full
  // row.
  const float width = std::max(1.0f, std::min(width_.value_or(style.spacing.text_edit_width), ui.available_width()));
  const Rect rect = ui.allocate_space({width, font.size + 2.0f * pad.y});
  // Hover is all that is asked for here, as the toolkit's field handles the press itself; the
  // response is then marked as one that senses clicks.
  Response resp = ui.interact(rect, id, Sense::hover());
  resp.sense = Sense::click_only();

  ctx.sync_toolkit_style(style);
  ui.begin_native(rect);
  ctx.push_toolkit_font(font);
  if (color_) ImGui::PushStyleColor(ImGuiCol_Text, to_straight_packed(*color_));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, pad.y));
  if (!frame_) ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  // Makes this widget's id the seed for the ids below, so that the fixed label "##text" does not
  // clash between fields. GetID must run inside this scope to give the same id that InputText will
  // use.
  ImGui::PushOverrideID(id.toolkit_id());
  const ImGuiID toolkit_id = ImGui::GetID("##text");
  ctx.register_native_id(id, toolkit_id);
  // Activates the field as keyboard navigation would (this toolkit's text fields take
  // focus requests that way, in the same frame).
  if (ctx.take_native_focus_request(id) && ctx.imgui_context()->ActiveId != toolkit_id)
    ctx.imgui_context()->NavActivateInputId = toolkit_id;
  ctx.begin_native_keyboard();
  ImGui::SetNextItemWidth(rect.width());
  const bool changed =
      hint_.empty() ? ImGui::InputText("##text", text_) : ImGui::InputTextWithHint("##text", hint_.c_str(), text_);
  // These queries refer to the last submitted item, so no other item may come between the input
  // call and them.
  const bool active = ImGui::IsItemActive();
  const bool deactivated = ImGui::IsItemDeactivated();
  // The frame in which the field lets go also counts as keyboard use, because the key press that
  // ended the edit, such as Enter, arrives in that frame.
  ctx.end_native_keyboard(active || deactivated);
  ImGui::PopID();
  // The conditional pops must mirror the conditional pushes above, or the toolkit's style stack is
  // left unbalanced.
  if (!frame_) ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  if (color_) ImGui::PopStyleColor();
  ctx.pop_toolkit_font();
  ui.end_native();
  ctx.register_native_rect(ui, rect);
  ctx.report_native_focus(id, active);
  if (changed) resp.mark_changed();
  return resp;
}

Response Ui::text_edit_singleline(std::string* text) { return TextEdit::singleline(text).show(*this); }

Response DragValue::show(Ui& ui) const {
  Context& ctx = ui.ctx();
  const Style& style = ui.style();
  const Id id = id_ ? *id_ : ui.next_auto_id();
  const FontId font = style.font(TextStyle::Body);
  const Vec2 pad = style.spacing.button_padding;
  int decimals = 0;
  if (ivalue_) {
    decimals = 0;
  } else if (decimals_) {
    decimals = std::clamp(*decimals_, 0, 9);
  } else {
    // The logarithm needs a positive finite number, so any other speed counts as 1 and gives no
    // decimals.
    const float s = speed_ > 0.0f && std::isfinite(speed_) ? speed_ : 1.0f;
    // Enough decimals to show the leading digit of a step: 0.25 gives 0.602, rounded up to 1, and
    // 0.01 gives 2. The small subtraction keeps a rounding error just above a whole number from
    // adding a decimal.
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(s) - 1.0e-4f)), 0, 6);
  }
  char number[16];
  // Builds a format with a format: two decimals turn "%%.%df" into "%.2f". For integers the result
  // is "%d" and the decimals argument goes unused.
  std::snprintf(number, sizeof(number), ivalue_ ? "%%d" : "%%.%df", decimals);
  // With one decimal and the suffix "%", this becomes "%.1f%%", which the toolkit prints as a
  // number and a single percent sign.
  const std::string format = escape_percent(prefix_) + number + escape_percent(suffix_);
  // Large enough for the largest float: 39 digits, a sign, a point and 9 decimals make 50
  // characters.
  char digits[64];
  if (ivalue_) {
    std::snprintf(digits, sizeof(digits), "%d", *ivalue_);
  } else {
    std::snprintf(digits, sizeof(digits), "%.*f", decimals, static_cast<double>(*fvalue_));
  }
  // Measured as plain text and not used as a format, so prefix and suffix stay unescaped here.
  const std::string sample = prefix_ + digits + suffix_;
  const Vec2 text = ctx.fonts().text_size(sample, font);
  // Without a fixed width the field grows with its value, so long numbers are not cut off.
  const float width = width_.value_or(std::max(style.spacing.drag_value_width, text.x + 2.0f * pad.x));
  const Rect rect = ui.allocate_space({width, std::max(font.size + 2.0f * pad.y, style.spacing.interact_size.y)});
  Response resp = ui.interact(rect, id, Sense::hover());
  resp.sense = Sense::click_and_drag();

  ctx.sync_toolkit_style(style);
  ui.begin_native(rect);
  ctx.push_toolkit_font(font);
  // Splits the spare height evenly so the toolkit's frame fills the rectangle: a height of 20 with
  // font size 14 gives 3 above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, (rect.height() - font.size) * 0.5f));
  ImGui::PushOverrideID(id.toolkit_id());
  ctx.begin_native_keyboard();
  ImGui::SetNextItemWidth(rect.width());
  bool changed = false;
  // Applies the range to typed numbers too; by default the toolkit limits just the dragging.
  const ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp;
  if (ivalue_) {
    // The default limits of 1e30 either way do not fit an int, and converting them would be
    // undefined, so they are cut to 2e9 first.
    const int lo = static_cast<int>(std::max(min_, -2.0e9f));
    const int hi = static_cast<int>(std::min(max_, 2.0e9f));
    changed = ImGui::DragInt("##drag", ivalue_, speed_, lo, hi, format.c_str(), flags);
  } else {
    changed = ImGui::DragFloat("##drag", fvalue_, speed_, min_, max_, format.c_str(), flags);
  }
  const bool active = ImGui::IsItemActive();
  const bool deactivated = ImGui::IsItemDeactivated();
  // A drag also makes the item active but needs no keys; the keyboard is claimed just while a
  // number is being typed.
  ctx.end_native_keyboard((active || deactivated) && ctx.imgui_context()->IO.WantTextInput);
  ImGui::PopID();
  ImGui::PopStyleVar();
  ctx.pop_toolkit_font();
  ui.end_native();
  ctx.register_native_rect(ui, rect);
  if (changed) resp.mark_changed();
  return resp;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Menus

namespace detail {

// Runs body in a Ui placed at the toolkit's cursor. A toolkit window for the popup must already be
// begun, and the caller ends it.
void run_popup_body(Context& ctx, Id popup_id, UiKind kind, std::shared_ptr<const Style> style, float min_width,
                    const std::function<void(Ui&)>& body) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const Id width_key = popup_id.with("content-width");
  const bool list = kind == UiKind::Menu || kind == UiKind::ComboList;
  // min_width is for the whole popup, so the margins come off: 200 with margins of 8 leaves 184
  // for the contents.
  float width = std::max(min_width - 2.0f * style->spacing.window_margin.left, 0.0f);
  if (list) {
    // Rows that stretch need a width before the contents are measured, so the one stored last
    // frame is used. On first showing there is none and min_width decides.
    width = std::max(width, ctx.memory().get_or<float>(width_key, 0.0f));
  } else {
    width = std::max(width, style->spacing.tooltip_width);
  }
  // Four screen heights of room, so that a long list is not held to the height of the screen
  // during layout.
  const Rect max_rect = Rect::from_min_size({pos.x, pos.y}, {width, std::max(ctx.screen_rect().height(), 1.0f) * 4.0f});
  // The style is moved away here and must not be read after this line.
  Ui ui(ctx, popup_id, max_rect, ctx.screen_rect(), Layout::top_down(Align::Min), std::move(style), w, kind);
  body(ui);
  if (list) {
    // Applied before the width is stored, so the next frame starts from one that covers both this
    // width and the rows.
    ui.set_min_width(width);
    ctx.memory().insert(width_key, ui.min_rect().width());
  }
  const Rect used = ui.min_rect();
  // The toolkit does not know what the nested Ui laid out. The dummy item claims that area so the
  // popup window is sized to it, with at least 1 per side for an empty body.
  ImGui::SetCursorScreenPos(ImVec2(used.min.x, used.min.y));
  ImGui::Dummy(ImVec2(std::max(used.width(), 1.0f), std::max(used.height(), 1.0f)));
}

}  // namespace detail

InnerResponse<void> Ui::menu_button(const RichText& text, const std::function<void(Ui&)>& add_contents) {
  if (kind_ == UiKind::Menu) {
    // A submenu entry: the toolkit's menu item, opening on hover.
    const Style& s = style();
    const FontId font = text.font(s, TextStyle::Button);
    const Vec2 pad = s.spacing.button_padding;
    const Vec2 ts = ctx_->fonts().text_size(text.text(), font);
    // The extra two icon widths leave room for the arrow the toolkit draws on a submenu entry.
    const float w = std::max(ts.x + 2.0f * pad.x + s.spacing.icon_width * 2.0f, available_width());
    const Rect rect = allocate_space({w, std::max(ts.y + 2.0f * pad.y, s.spacing.interact_size.y)});
    const Id id = next_auto_id();
    Response resp = interact(rect, id, Sense::hover());
    ctx_->sync_toolkit_style(s);
    begin_native(rect);
    ctx_->push_toolkit_font(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, pad.y));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(s.spacing.item_spacing.x, (rect.height() - ts.y) * 0.5f));
    ImGui::PushOverrideID(id.toolkit_id());
    // What follows "##" counts for the id but is not displayed.
    const std::string label = text.text() + "##menu";
    if (const auto c = text.explicit_color()) ImGui::PushStyleColor(ImGuiCol_Text, to_straight_packed(*c));
    const bool open = ImGui::BeginMenu(label.c_str(), enabled_);
    // The colour and both style variables are popped before the body runs, so the submenu's
    // contents do not inherit them.
    if (text.explicit_color()) ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (open) {
      ctx_->sync_toolkit_style(s);
      detail::run_popup_body(*ctx_, id.with("submenu"), UiKind::Menu, style_, 0.0f, add_contents);
      // EndMenu belongs to a BeginMenu that returned true, so it stays inside this branch, while
      // the pops below run either way.
      ImGui::EndMenu();
    }
    ImGui::PopID();
    ctx_->pop_toolkit_font();
    end_native();
    ctx_->register_native_rect(*this, rect);
    return {resp};
  }
  // Elsewhere: a button that toggles a menu popup below it.
  Response resp = button(text);
  // Derived from the button's id, so the popup keeps its state from frame to frame as long as that
  // id stays the same.
  const Id popup_id = resp.id.with("menu");
  if (resp.clicked()) ctx_->toggle_popup(popup_id);
  // Called in frames without a click too, since an open popup has to be submitted again in each
  // frame.
  popup_below_widget_dyn(*this, popup_id, resp, UiKind::Menu, 0.0f, add_contents);
  return {resp};
}

}  // namespace brimholt::gui
