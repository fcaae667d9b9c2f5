/*
 * Runs a caller's body in a Ui of its own, measures what it used and reports that space to the
 * parent or the toolkit window. Frames, panels and columns stay in the parent's window, while
 * scroll areas, floating windows and popups open a toolkit window and have to close it in matching
 * order. A size known only after the body has run is handled by painting behind the content
 * afterwards, or by remembering it for the next frame. The body gets the wheel first, and
 * scrolling uses what it leaves.
 */
#include "framework/gui/containers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "framework/gui/popup_body.h"

namespace brimholt::gui {

namespace {

// Stands for an unbounded extent. It is finite, so differences between coordinates cannot become
// NaN as they would with infinities.
constexpr float kHuge = 1.0e30f;

Rect rect_of(const ImRect& r) { return Rect({r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}); }

// Declares the extent of custom content to the toolkit window (its scroll range).
void declare_content(const Rect& used) {
  // The toolkit derives its scroll range from submitted items, so an empty item is placed over
  // exactly the used area.
  ImGui::SetCursorScreenPos(ImVec2(used.min.x, used.min.y));
  ImGui::Dummy(ImVec2(std::max(used.width(), 0.0f), std::max(used.height(), 0.0f)));
}

// Scrolls the current toolkit window by the wheel delta the content left, when the pointer
// is over it (or a child of it) and it can scroll; the delta used is taken from the input.
void scroll_by_leftover_wheel(Context& ctx, bool horizontal, bool vertical) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The second flag keeps the wheel working while an item is held, for example during a drag.
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
  Input& input = ctx.input();
  Vec2 wheel = input.wheel_delta();
  // When the content fits, ScrollMax is 0 and the wheel is left for an enclosing area, which reads
  // it after its own body has run. Otherwise the whole delta is consumed even if the clamp cuts
  // it: at Scroll.y 30, a delta of 50 scrolls to 0 and passes nothing on.
  if (vertical && wheel.y != 0.0f && w->ScrollMax.y > 0.0f) {
    ImGui::SetScrollY(std::clamp(w->Scroll.y - wheel.y, 0.0f, w->ScrollMax.y));
    wheel.y = 0.0f;
  }
  if (horizontal && wheel.x != 0.0f && w->ScrollMax.x > 0.0f) {
    ImGui::SetScrollX(std::clamp(w->Scroll.x - wheel.x, 0.0f, w->ScrollMax.x));
    wheel.x = 0.0f;
  }
  input.set_wheel_delta(wheel);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// [SECTION] Frame and central panel

Frame Frame::group(const Style& style) {
  Frame f;
  f.inner_margin = Margin::same(6.0f);
  f.rounding = style.visuals.widgets.noninteractive.rounding;
  f.stroke = style.visuals.widgets.noninteractive.bg_stroke;
  return f;
}

Response Frame::show_dyn(Ui& ui, const std::function<void(Ui&)>& body) const {
  const bool paints = !fill.is_invisible() || stroke.is_visible();
  ImDrawList* dl = ui.window() ? ui.window()->DrawList : nullptr;
  // A splitter local to this call lets frames nest on one draw list, which the list's built-in
  // splitter does not support.
  ImDrawListSplitter splitter;
  if (paints && dl) {
    // The background must lie behind the content, but its size is known only after the body has
    // run. The content is drawn into channel 1, the rectangle later into channel 0, and Merge puts
    // channel 0 first.
    splitter.Split(dl, 2);
    splitter.SetCurrentChannel(dl, 1);
  }
  const Rect avail = ui.available_rect();
  const Rect outer_max = outer_margin.shrink_rect(avail);
  const Rect content_max = inner_margin.shrink_rect(outer_max);
  Ui content = ui.child_ui_with_id(content_max, ui.layout(), ui.next_auto_id());
  // The parent's clip and reach are passed on unchanged, so the margins do not narrow what can be
  // drawn or scrolled into view.
  content.set_clip_rect(ui.clip_rect());
  content.set_reach_rect(ui.reach_rect());
  body(content);
  // The frame fits what the body used, not the space offered: content of 100 x 20 with an inner
  // margin of 6 gives 112 x 32.
  const Rect frame_rect = inner_margin.expand_rect(content.min_rect());
  const Rect outer_rect = outer_margin.expand_rect(frame_rect);
  if (paints && dl) {
    splitter.SetCurrentChannel(dl, 0);
    ui.painter().rect(frame_rect, rounding, fill, stroke);
    splitter.Merge(dl);
  }
  ui.advance_cursor_after_rect(outer_rect);
  return ui.interact(frame_rect, content.id(), Sense::hover());
}

Response central_panel_dyn(Ui& ui, const Frame& frame, const std::function<void(Ui&)>& body) {
  const Rect region = ui.available_rect();
  const Rect panel = frame.outer_margin.shrink_rect(region);
  // The panel fills the whole region whatever the body uses, so it can be painted first and needs
  // no channel split.
  ui.painter().rect(panel, frame.rounding, frame.fill, frame.stroke);
  Ui content = ui.child_ui_with_id(frame.inner_margin.shrink_rect(panel), Layout::top_down(Align::Min),
                                   ui.id().with("central-panel"));
  body(content);
  ui.advance_cursor_after_rect(region);
  return ui.interact(panel, content.id(), Sense::hover());
}

// ---------------------------------------------------------------------------------------
// [SECTION] Scroll area

Response ScrollArea::show_dyn(Ui& ui, const std::function<void(Ui&)>& body) const {
  Context& ctx = ui.ctx();
  const Id id = ctx.unique_child_id(ui.id().with(salt_));
  const Id size_key = id.with("content-size");
  // The content size stored by the previous frame drives the shrinking. Before there is one, the
  // huge default makes the area start at the size available to it.
  const Vec2 last_content = ctx.memory().get_or<Vec2>(size_key, Vec2{kHuge, kHuge});

  const Rect avail = ui.available_rect();
  Vec2 size = avail.size();
  if (shrink_y_) size.y = std::min(size.y, last_content.y);
  size.y = std::min(size.y, max_height_);
  if (shrink_x_) {
    // Shrunk to the content, the area keeps room for its vertical scroll bar beside it, so
    // the bar never covers the content's right edge.
    const bool bar = vertical_ && (always_show_ || last_content.y > size.y);
    // The height is settled first because the bar test depends on it. Content of 200 x 500 in an
    // area limited to 300 high, with a 10 wide bar, gives a width of 210 if that much is
    // available.
    size.x = std::min(size.x, last_content.x + (bar ? ui.style().spacing.scroll_bar_width : 0.0f));
  }
  size.x = std::min(size.x, max_width_);
  const Rect outer = ui.allocate_space(size);

  ctx.sync_toolkit_style(ui.style());
  ui.begin_native(outer);
  // The toolkit's own wheel handling is turned off because scroll_by_leftover_wheel does that job
  // after the body; with both active the content would move twice.
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavFocus;
  if (horizontal_) flags |= ImGuiWindowFlags_HorizontalScrollbar;
  if (!vertical_) flags |= ImGuiWindowFlags_NoScrollbar;
  if (always_show_ && vertical_) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
  if (always_show_ && horizontal_) flags |= ImGuiWindowFlags_AlwaysHorizontalScrollbar;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  // Held to at least 1, because BeginChild reads a size of 0 as "use the remaining space".
  ImGui::BeginChild(id.toolkit_id(), ImVec2(std::max(outer.width(), 1.0f), std::max(outer.height(), 1.0f)), false,
                    flags);
  // Popped straight after the child begins, so the zero padding does not reach windows the body
  // opens.
  ImGui::PopStyleVar();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The toolkit applies a requested scroll at the window's next Begin, so a forced offset shows a
  // frame later. A wheel step after the body can still replace it.
  if (forced_offset_) {
    if (horizontal_) ImGui::SetScrollX(forced_offset_->x);
    if (vertical_) ImGui::SetScrollY(forced_offset_->y);
  }
  const Rect visible = rect_of(w->InnerRect);
  // CursorStartPos already includes the scroll offset, so the origin moves as the area scrolls
  // while the visible rectangle stays put.
  const Vec2 origin{w->DC.CursorStartPos.x, w->DC.CursorStartPos.y};
  const Rect content_max =
      Rect::from_ltrb(origin.x, origin.y, horizontal_ ? kHuge : visible.right(), vertical_ ? kHuge : visible.bottom());
  Response resp;
  {
    Ui content(ctx, id, content_max, visible.intersect(ui.clip_rect()), Layout::top_down(Align::Min), ui.style_ptr(), w,
               ui.kind());
    // This Ui is built from the context, not derived from the parent, so the disabled state is
    // handed on explicitly.
    if (!ui.is_enabled()) content.disable();
    // Scrolling brings any part of the content into view along the scrolled axes.
    Rect reach = visible.intersect(ui.reach_rect());
    if (horizontal_) {
      reach.min.x = -kHuge;
      reach.max.x = kHuge;
    }
    if (vertical_) {
      reach.min.y = -kHuge;
      reach.max.y = kHuge;
    }
    content.set_reach_rect(reach);
    body(content);
    // Measured from the origin, so a gap before the first item counts as content. Taking the
    // maximum with the origin gives an empty body a size of zero, not a negative one.
    const Rect used = Rect(origin, content.min_rect().max.max(origin));
    ctx.memory().insert(size_key, used.size());
    // Has to run while the child is still the current window. The new range takes effect at the
    // next Begin, so the wheel step below still clamps to the range from earlier content.
    declare_content(used);
    scroll_by_leftover_wheel(ctx, horizontal_, vertical_);
  }
  // Required whatever BeginChild returned. Its result is ignored, so the body also runs for a
  // clipped area and the stored size stays current.
  ImGui::EndChild();
  ui.end_native();
  return ui.interact(outer, id, Sense::hover());
}

// ---------------------------------------------------------------------------------------
// [SECTION] Floating window

Response Window::show_dyn(Context& ctx, std::shared_ptr<const Style> style,
                          const std::function<void(Ui&)>& body) const {
  // Returns before Begin, so there is no End to match.
  if (open_ && !*open_) return Response();
  if (!style) style = ctx.style_ptr();
  ctx.sync_toolkit_style(*style);
  char name[512];
  // The toolkit hashes only the part from ### on, so the title can change without the window
  // losing its position and size.
  std::snprintf(name, sizeof(name), "%s###%016llx", title_.c_str(), static_cast<unsigned long long>(id_.value()));
  // The defaults apply only when the window first appears, so later moves and resizes by the user
  // are kept.
  if (default_size_) ImGui::SetNextWindowSize(ImVec2(default_size_->x, default_size_->y), ImGuiCond_FirstUseEver);
  if (default_pos_) ImGui::SetNextWindowPos(ImVec2(default_pos_->x, default_pos_->y), ImGuiCond_FirstUseEver);
  if (anchor_pivot_) {
    const Rect screen = ctx.screen_rect();
    const Vec2 at{screen.left() + screen.width() * anchor_pivot_->x + anchor_offset_.x,
                  screen.top() + screen.height() * anchor_pivot_->y + anchor_offset_.y};
    // Set after the default position, so the anchor wins, and repeated each frame. The pivot picks
    // the same relative point on screen and window: (1, 1) with offset (-10, -10) on an 800 x 600
    // screen at the origin puts the window's bottom right corner at (790, 590).
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always, ImVec2(anchor_pivot_->x, anchor_pivot_->y));
  }
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
  if (!resizable_) flags |= ImGuiWindowFlags_NoResize;
  if (!collapsible_) flags |= ImGuiWindowFlags_NoCollapse;
  if (!movable_) flags |= ImGuiWindowFlags_NoMove;
  if (!title_bar_) flags |= ImGuiWindowFlags_NoTitleBar;
  // Passing open_ gives the title bar a close button that writes false to it. A collapsed window
  // returns false here, which skips the body and leaves the Response at its default.
  const bool visible = ImGui::Begin(name, open_, flags);
  Response resp;
  if (visible) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const Vec2 origin{w->DC.CursorStartPos.x, w->DC.CursorStartPos.y};
    const Rect work = rect_of(w->WorkRect);
    // Unlike in the scroll area, the height offered is finite, so a body that fills the available
    // height takes one page and not an endless one.
    const Rect content_max =
        Rect::from_ltrb(origin.x, origin.y, work.right(), origin.y + std::max(w->InnerRect.GetHeight(), 1.0f));
    Ui content(ctx, id_, content_max, rect_of(w->InnerClipRect), Layout::top_down(Align::Min), style, w,
               UiKind::Window);
    // The window's contents scroll vertically (by the wheel it leaves).
    Rect reach = rect_of(w->InnerClipRect);
    reach.min.y = -kHuge;
    reach.max.y = kHuge;
    content.set_reach_rect(reach);
    body(content);
    declare_content(Rect(origin, content.min_rect().max.max(origin)));
    scroll_by_leftover_wheel(ctx, false, true);
    resp.id = id_;
    resp.rect = rect_of(w->Rect());
  }
  // Must be called even when Begin returned false, unlike EndPopup.
  ImGui::End();
  return resp;
}

// ---------------------------------------------------------------------------------------
// [SECTION] Collapsing header and columns

Response CollapsingHeader::show_dyn(Ui& ui, const std::function<void(Ui&)>& body) const {
  Context& ctx = ui.ctx();
  // The default applies until the first click stores a value, so changing it later affects only
  // headers with nothing stored.
  bool open = ctx.memory().get_or<bool>(id_, default_open_);
  const Style& style = ui.style();
  const FontId font = text_.font(style, TextStyle::Button);
  const Vec2 pad = style.spacing.button_padding;
  const float icon = style.spacing.icon_width;
  const Vec2 ts = ctx.fonts().text_size(text_.text(), font);
  const float h = std::max(ts.y + 2.0f * pad.y, style.spacing.interact_size.y);
  const Rect rect = ui.allocate_space({ui.available_width(), h});
  Response resp = ui.interact(rect, id_, Sense::click_only());
  // Handled before the painting and the body, so the triangle and the content both follow a click
  // in the same frame.
  if (resp.clicked()) {
    open = !open;
    ctx.memory().insert(id_, open);
  }
  if (ui.is_rect_visible(rect)) {
    const WidgetVisuals& v = style.interact(resp);
    Painter p = ui.painter();
    if (resp.hovered() || resp.is_pointer_button_down_on()) p.rect(rect, v.rounding, v.weak_bg_fill, v.bg_stroke);
    const Color32 color = text_.color_or(style, style.visuals.override_text_color.value_or(v.text_color()));
    const Vec2 c{rect.left() + pad.x + icon * 0.5f, rect.center().y};
    const float s = icon * 0.3f;
    // The y axis points down, so the first triangle points down for open and the second points
    // right for closed.
    if (open) {
      const Vec2 tri[3] = {{c.x - s, c.y - s * 0.5f}, {c.x + s, c.y - s * 0.5f}, {c.x, c.y + s * 0.6f}};
      p.convex_polygon(tri, color, {});
    } else {
      const Vec2 tri[3] = {{c.x - s * 0.5f, c.y - s}, {c.x + s * 0.6f, c.y}, {c.x - s * 0.5f, c.y + s}};
      p.convex_polygon(tri, color, {});
    }
    p.text({rect.left() + pad.x + icon + pad.x, rect.center().y}, Align2::left_center(), text_.text(), font, color);
  }
  // Kept outside the visibility test: with the header row scrolled away, the body may still be in
  // view and still takes up space.
  if (open) {
    ui.push_id(static_cast<std::uint64_t>(id_.value()), [&](Ui& inner) { body(inner); });
  }
  return resp;
}

void columns_dyn(Ui& ui, int n, const std::function<void(std::span<Ui>)>& body) {
  if (n <= 0) return;
  const Rect avail = ui.available_rect();
  const float gap = ui.style().spacing.item_spacing.x;
  // A width of 320 with 3 columns and a gap of 10 gives (320 - 20) / 3 = 100, with columns
  // starting at 0, 110 and 220. When the gaps alone exceed the width, the columns get width 0.
  const float w = std::max((avail.width() - gap * static_cast<float>(n - 1)) / static_cast<float>(n), 0.0f);
  std::vector<Ui> cols;
  cols.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float x = avail.left() + static_cast<float>(i) * (w + gap);
    cols.push_back(ui.child_ui_with_id(Rect::from_ltrb(x, avail.top(), x + w, avail.bottom()),
                                       Layout::top_down(Align::Min), ui.next_auto_id()));
  }
  body(cols);
  // Starts as a strip of full width and no height, so the cursor moves past the tallest column and
  // the full width is claimed even if the columns stay narrow.
  Rect used = Rect::from_ltrb(avail.left(), avail.top(), avail.left() + avail.width(), avail.top());
  for (const Ui& c : cols) used = used.union_with(c.min_rect());
  ui.advance_cursor_after_rect(used);
}

// ---------------------------------------------------------------------------------------
// [SECTION] Popups and drop-downs

bool popup_below_widget_dyn(Ui& ui, Id popup_id, const Response& opener, UiKind kind, float min_width,
                            const std::function<void(Ui&)>& body) {
  Context& ctx = ui.ctx();
  if (!ctx.is_popup_open(popup_id)) return false;
  ctx.sync_toolkit_style(ui.style());
  // Repeated each frame so that the popup follows its opener when the layout moves.
  ImGui::SetNextWindowPos(ImVec2(opener.rect.left(), opener.rect.bottom()), ImGuiCond_Always);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize;
  // EndPopup may be called only after a true result, so this path leaves at once. The returned
  // bool tells the caller whether the body ran.
  if (!ImGui::BeginPopupEx(popup_id.toolkit_id(), flags)) return false;
  detail::run_popup_body(ctx, popup_id, kind, ui.style_ptr(), min_width, body);
  ImGui::EndPopup();
  return true;
}

Response ComboBox::show_dyn(Ui& ui, const std::function<void(Ui&)>& body) {
  const Id id = id_ ? *id_ : ui.id().with(salt_);
  const Id popup_id = id.with("popup");
  const Style& style = ui.style();
  const FontId font = selected_.font(style, TextStyle::Button);
  const Vec2 pad = style.spacing.button_padding;
  const float icon = style.spacing.icon_width;
  const Vec2 text = ui.ctx().fonts().text_size(selected_.text(), font);
  // The style's combo_width is only a minimum: text 120 wide with padding 4 and an icon of 14
  // needs 142. An explicit width_ overrides both.
  const float width = width_.value_or(std::max(style.spacing.combo_width, text.x + 2.0f * pad.x + icon));
  const float height = std::max(text.y + 2.0f * pad.y, style.spacing.interact_size.y);
  auto [rect, resp] = ui.allocate_exact_size({width, height}, Sense::click_only());
  // Read before the click is handled, so the button's colours follow the earlier state, while
  // popup_below_widget_dyn asks the context again afterwards.
  const bool open = ui.ctx().is_popup_open(popup_id);
  if (resp.clicked()) ui.ctx().toggle_popup(popup_id);
  if (ui.is_rect_visible(rect)) {
    const WidgetVisuals& v = open ? style.visuals.widgets.open : style.interact(resp);
    Painter p = ui.painter();
    p.rect(rect.expand(v.expansion), v.rounding, v.bg_fill, v.bg_stroke);
    const Color32 text_color = selected_.color_or(style, style.visuals.override_text_color.value_or(v.text_color()));
    // Ends before the icon, so long text is cut off and does not run under the triangle.
    const Rect text_clip = Rect::from_ltrb(rect.left(), rect.top(), rect.right() - pad.x - icon, rect.bottom());
    p.with_clip_rect(text_clip).text({rect.left() + pad.x, rect.center().y}, Align2::left_center(), selected_.text(),
                                     font, text_color);
    // Down-pointing triangle.
    const Vec2 c{rect.right() - pad.x - icon * 0.5f, rect.center().y};
    const float s = icon * 0.3f;
    const Vec2 tri[3] = {{c.x - s, c.y - s * 0.5f}, {c.x + s, c.y - s * 0.5f}, {c.x, c.y + s * 0.6f}};
    p.convex_polygon(tri, text_color, {});
  }
  // Called even when the button is out of view, so scrolling it away does not stop an open list
  // from being drawn. The button's width is passed as the list's minimum width.
  popup_below_widget_dyn(ui, popup_id, resp, UiKind::ComboList, rect.width(), body);
  return resp;
}

}  // namespace brimholt::gui
