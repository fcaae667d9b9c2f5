/*
 * Hands out rectangles along one of four directions: allocate_space turns a wanted size into a
 * rect at the cursor, moves the cursor past it and grows the used bounds, and interact then senses
 * input on that rect. Nested layouts run in a child made by nested_ui; once their content has run,
 * finish_nested or finish_at brings the result back to the parent. Children share the style object
 * until someone changes it, and take over the clip, reach and disabled state. Native toolkit
 * widgets get the same clip and disabled state between begin_native and end_native, which must be
 * paired.
 */
#include "framework/gui/ui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace brimholt::gui {

namespace {

// Negative, infinite and NaN sizes become 0. One such value added to the cursor would spoil the
// place of everything after it.
float finite_non_negative(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

Vec2 start_corner(const Rect& r, Direction d) {
  switch (d) {
    case Direction::RightToLeft: return r.right_top();
    case Direction::BottomUp: return r.left_bottom();
    case Direction::LeftToRight:
    case Direction::TopDown: break;
  }
  return r.left_top();
}

// With lo 0, hi 100 and size 40, Center gives 30 and Max gives 60. An item larger than the range
// starts before lo: size 120 centred gives -10.
float align_in(float lo, float hi, float size, Align a) {
  switch (a) {
    case Align::Min: return lo;
    case Align::Center: return (lo + hi) * 0.5f - size * 0.5f;
    case Align::Max: return hi - size;
  }
  return lo;
}

}  // namespace

std::uint32_t layer_of(const ImGuiWindow* window) {
  if (window == nullptr) return 0;
  // Child windows report their root's id, so what is drawn in them counts as the same layer.
  return window->RootWindow != nullptr ? window->RootWindow->ID : window->ID;
}

Ui::Ui(Context& ctx, Id id, Rect max_rect, Rect clip_rect, Layout layout, std::shared_ptr<const Style> style,
       ImGuiWindow* window, UiKind kind)
    : ctx_(&ctx),
      id_(id),
      max_rect_(max_rect),
      clip_(clip_rect),
      reach_(clip_rect),
      layout_(layout),
      style_(std::move(style)),
      window_(window),
      kind_(kind) {
  const Vec2 start = start_corner(max_rect_, layout_.main_dir);
  // The bounds start as an empty rect at the corner the layout grows from, so they never include
  // space on the far side that nothing used.
  min_rect_ = Rect(start, start);
  cursor_ = start;
  row_bottom_ = start.y;
}

Style& Ui::style_mut() {
  // Copy on write: a style that others also hold is cloned first, so their view does not change.
  // Do not keep the returned reference past the creation of a child, which shares the object again
  // and would see later writes.
  if (style_.use_count() != 1) style_ = std::make_shared<Style>(*style_);
  return const_cast<Style&>(*style_);
}

Rect Ui::available_rect() const {
  Rect r;
  switch (layout_.main_dir) {
    case Direction::TopDown:
      r = Rect::from_ltrb(max_rect_.left(), cursor_.y, max_rect_.right(), max_rect_.bottom());
      break;
    case Direction::BottomUp:
      r = Rect::from_ltrb(max_rect_.left(), max_rect_.top(), max_rect_.right(), cursor_.y);
      break;
    case Direction::LeftToRight:
      r = Rect::from_ltrb(cursor_.x, cursor_.y, max_rect_.right(), max_rect_.bottom());
      break;
    case Direction::RightToLeft: r = Rect::from_ltrb(max_rect_.left(), cursor_.y, cursor_.x, max_rect_.bottom()); break;
  }
  // A cursor already past the far edge gives size 0 instead of a negative one: cursor y 250 with a
  // bottom of 240 leaves height 0.
  r.max.x = std::max(r.max.x, r.min.x);
  r.max.y = std::max(r.max.y, r.min.y);
  return r;
}

Vec2 Ui::cursor() const { return cursor_; }

void Ui::set_min_width(float width) {
  // Right-to-left content hangs on its right edge, so the bounds grow leftwards. The cursor stays
  // where it is in either case.
  if (layout_.main_dir == Direction::RightToLeft) {
    min_rect_.min.x = std::min(min_rect_.min.x, min_rect_.max.x - width);
  } else {
    min_rect_.max.x = std::max(min_rect_.max.x, min_rect_.min.x + width);
  }
}

void Ui::set_min_height(float height) {
  if (layout_.main_dir == Direction::BottomUp) {
    min_rect_.min.y = std::min(min_rect_.min.y, min_rect_.max.y - height);
  } else {
    min_rect_.max.y = std::max(min_rect_.max.y, min_rect_.min.y + height);
  }
}

Rect Ui::allocate_space(Vec2 desired) {
  desired = {finite_non_negative(desired.x), finite_non_negative(desired.y)};
  const Vec2 spacing = style_->spacing.item_spacing;
  Rect item;
  switch (layout_.main_dir) {
    case Direction::TopDown:
    case Direction::BottomUp: {
      // A justified column ignores the wanted width and fills max_rect; otherwise the item is
      // aligned across the full width of max_rect.
      const float w = layout_.cross_justify ? std::max(max_rect_.width(), 0.0f) : desired.x;
      const float x = layout_.cross_justify ? max_rect_.left()
                                            : align_in(max_rect_.left(), max_rect_.right(), w, layout_.cross_align);
      if (layout_.main_dir == Direction::TopDown) {
        item = Rect::from_min_size({x, cursor_.y}, {w, desired.y});
        // Spacing goes into the cursor but not into the bounds, so the last item leaves no
        // trailing gap in min_rect.
        cursor_.y = item.bottom() + spacing.y;
      } else {
        item = Rect::from_min_size({x, cursor_.y - desired.y}, {w, desired.y});
        cursor_.y = item.top() - spacing.y;
      }
      break;
    }
    case Direction::LeftToRight:
    case Direction::RightToLeft: {
      const bool ltr = layout_.main_dir == Direction::LeftToRight;
      // The first item of a row never wraps, however wide it is, as a new row would give it no
      // more room. Otherwise, with a right edge of 300 and the cursor at 250, an item 60 wide
      // moves down.
      if (layout_.main_wrap && !row_empty_) {
        const bool overflow =
            ltr ? cursor_.x + desired.x > max_rect_.right() : cursor_.x - desired.x < max_rect_.left();
        if (overflow) {
          cursor_.x = ltr ? max_rect_.left() : max_rect_.right();
          cursor_.y = row_bottom_ + spacing.y;
          // Restarts the row's bottom at its own top, so the tallest item placed from here on sets
          // where the next row begins.
          row_bottom_ = cursor_.y;
          row_empty_ = true;
        }
      }
      // A wrapping row takes one control height as its nominal height, a single row the rest of
      // max_rect. With a nominal height of 18 and the cursor at y 100, a centred item 10 high sits
      // at 104. A taller item raises the height for itself only; earlier items are not moved.
      const float nominal = layout_.main_wrap ? style_->spacing.interact_size.y : max_rect_.bottom() - cursor_.y;
      const float row_h = std::max(finite_non_negative(nominal), desired.y);
      const float h = layout_.cross_justify ? row_h : desired.y;
      const float y =
          layout_.cross_justify ? cursor_.y : align_in(cursor_.y, cursor_.y + row_h, h, layout_.cross_align);
      if (ltr) {
        item = Rect::from_min_size({cursor_.x, y}, {desired.x, h});
        cursor_.x = item.right() + spacing.x;
      } else {
        item = Rect::from_min_size({cursor_.x - desired.x, y}, {desired.x, h});
        cursor_.x = item.left() - spacing.x;
      }
      row_bottom_ = std::max(row_bottom_, item.bottom());
      row_empty_ = false;
      break;
    }
  }
  min_rect_ = min_rect_.union_with(item);
  return item;
}

Response Ui::allocate_response(Vec2 desired, Sense sense) {
  const Rect r = allocate_space(desired);
  return interact(r, next_auto_id(), sense);
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 desired, Sense sense) {
  const Rect r = allocate_space(desired);
  return {r, interact(r, next_auto_id(), sense)};
}

Response Ui::allocate_rect(Rect rect, Sense sense) {
  // A rect that cannot be used leaves the layout alone, but the automatic id is still taken, so
  // later ids do not depend on the rect.
  advance_cursor_after_rect(rect);
  return interact(rect, next_auto_id(), sense);
}

void Ui::advance_cursor_after_rect(Rect rect) {
  if (!rect.is_finite_non_negative()) return;
  const Vec2 spacing = style_->spacing.item_spacing;
  switch (layout_.main_dir) {
    // The cursor only moves forward: a rect ending before it, perhaps placed over earlier content,
    // does not pull it back.
    case Direction::TopDown: cursor_.y = std::max(cursor_.y, rect.bottom() + spacing.y); break;
    case Direction::BottomUp: cursor_.y = std::min(cursor_.y, rect.top() - spacing.y); break;
    case Direction::LeftToRight:
      cursor_.x = std::max(cursor_.x, rect.right() + spacing.x);
      row_bottom_ = std::max(row_bottom_, rect.bottom());
      row_empty_ = false;
      break;
    case Direction::RightToLeft:
      cursor_.x = std::min(cursor_.x, rect.left() - spacing.x);
      row_bottom_ = std::max(row_bottom_, rect.bottom());
      row_empty_ = false;
      break;
  }
  min_rect_ = min_rect_.union_with(rect);
}

void Ui::add_space(float points) {
  // Neither the bounds nor row_empty_ change, so a space at the start of a wrapping row does not
  // count as its first item.
  points = finite_non_negative(points);
  switch (layout_.main_dir) {
    case Direction::TopDown: cursor_.y += points; break;
    case Direction::BottomUp: cursor_.y -= points; break;
    case Direction::LeftToRight: cursor_.x += points; break;
    case Direction::RightToLeft: cursor_.x -= points; break;
  }
}

Painter Ui::painter() const {
  Painter p(*ctx_, window_ ? window_->DrawList : nullptr, clip_);
  if (ctx_->paint_logging()) p.set_reach(reach_, layer_of(window_));
  if (!enabled_) p.set_opacity(style_->visuals.disabled_alpha);
  return p;
}

Ui Ui::child_ui(Rect max_rect, Layout layout, std::string_view salt) {
  return child_ui_with_id(max_rect, layout, id_.with(salt));
}

Ui Ui::child_ui_with_id(Rect max_rect, Layout layout, Id id) {
  // Clip and reach are both narrowed to max_rect, unlike in nested_ui, where content may run past
  // its rect and stay visible.
  Ui child(*ctx_, ctx_->unique_child_id(id), max_rect, clip_.intersect(max_rect), layout, style_, window_, kind_);
  child.reach_ = reach_.intersect(max_rect);
  child.enabled_ = enabled_;
  return child;
}

Layout Ui::row_layout(bool wrap) const {
  Layout l =
      layout_.prefer_right_to_left() ? Layout::right_to_left(Align::Center) : Layout::left_to_right(Align::Center);
  return l.with_main_wrap(wrap);
}

Rect Ui::horizontal_rect() const {
  const Rect avail = available_rect();
  return Rect::from_min_size(avail.min, {avail.width(), style_->spacing.interact_size.y});
}

Ui Ui::nested_ui(Rect max_rect, Layout layout, bool disable, std::optional<Id> id) {
  // The counter advances only when no id was given, so adding a push_id scope does not shift the
  // automatic ids after it.
  const Id child_id = ctx_->unique_child_id(id ? *id : id_.with(auto_counter_++));
  Ui child(*ctx_, child_id, max_rect, clip_, layout, style_, window_, kind_);
  child.reach_ = reach_;
  child.enabled_ = enabled_ && !disable;
  if (layout == layout_ && layout_.main_wrap && layout_.is_horizontal()) {
    // A scope inside a wrapping row continues that row: what it places wraps with the row's
    // own items instead of running past the row's end.
    child.max_rect_ = max_rect_;
    child.cursor_ = cursor_;
    child.row_bottom_ = row_bottom_;
    child.row_empty_ = row_empty_;
    // Starts with no bounds at all, so the child reports just what it placed itself and not the
    // part of the row before it.
    child.min_rect_ = Rect::nothing();
    child.continues_row_ = true;
  }
  return child;
}

Response Ui::finish_nested(Ui& child) {
  if (child.continues_row_) {
    // The cursor is copied back, not moved past the child's bounds: if the child filled one row to
    // x 300 and ended the next at 80, the row has to go on after 80.
    cursor_ = child.cursor_;
    row_bottom_ = child.row_bottom_;
    row_empty_ = child.row_empty_;
    // A child that placed nothing still has its initial bounds, which must not be merged.
    if (child.min_rect_.is_finite_non_negative()) min_rect_ = min_rect_.union_with(child.min_rect_);
    Response r = interact(child.min_rect_, child.id_, Sense::hover());
    // The interaction ran on this UI, so the child's own state is put in for a scope that was
    // disabled on its own.
    r.enabled = child.enabled_;
    return r;
  }
  advance_cursor_after_rect(child.min_rect_);
  Response r = interact(child.min_rect_, child.id_, Sense::hover());
  r.enabled = child.enabled_;
  return r;
}

Response Ui::finish_at(Ui& child, Rect rect, bool advance) {
  // Without advance the caller has already allocated rect, and advancing again would take the
  // space twice. The response then covers the whole rect plus any overflow, though overflow does
  // not move the cursor.
  if (advance) advance_cursor_after_rect(child.min_rect_);
  Response r = interact(advance ? child.min_rect_ : child.min_rect_.union_with(rect), child.id_, Sense::hover());
  r.enabled = child.enabled_;
  return r;
}

void Ui::begin_native(Rect rect) const {
  // The last argument makes this clip replace the toolkit's current one instead of being
  // intersected with it.
  ImGui::PushClipRect(ImVec2(clip_.min.x, clip_.min.y), ImVec2(clip_.max.x, clip_.max.y), false);
  ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y));
  if (!enabled_) ImGui::BeginDisabled(true);
}

void Ui::end_native() const {
  // Tests the same flag as begin_native and undoes its steps in reverse, so the UI must not be
  // disabled between the two calls, or the toolkit's stacks no longer match.
  if (!enabled_) ImGui::EndDisabled();
  ImGui::PopClipRect();
}

void Ui::close_menu() { ctx_->close_all_popups(); }

}  // namespace brimholt::gui
