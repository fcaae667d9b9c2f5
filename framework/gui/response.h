// What an allocated rectangle senses and what happened to it this frame: the one response
// type of every widget, custom or native.
//
// - hovered: the pointer is over the rect (inside the clip, in the top-most window under
//   the pointer, not covered by a later click/drag-sensing widget) and no other widget is
//   being pressed or dragged.
// - clicked: the button was released on the rect after a press that began on it, without a
//   drag past the drag threshold (widgets that sense clicks but not drags are clicked
//   however far the pointer moved); keyboard activation (Enter or Space while the widget
//   holds keyboard focus) counts as a primary click.
// - double_clicked: a click whose press followed the previous press of the same button
//   within 0.3 s and 6 points.
// - drag_started: the pointer moved past the drag threshold (6 points) while pressed on the
//   rect, or on the press for drag-only sensing; dragged: every frame of the drag, the
//   release frame included; drag_stopped: the release frame (wherever the pointer is).
// [gui thread] Valid for the frame it was made in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/gui/frame.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/input_event.h"

namespace brimholt::gui {

class Context;
class Ui;
struct Style;

struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;

  static constexpr Sense hover() { return {}; }
  static constexpr Sense click_only() { return {true, false, true}; }
  static constexpr Sense drag_only() { return {false, true, true}; }
  static constexpr Sense click_and_drag() { return {true, true, true}; }
  // Focusable but takes no pointer presses (an invisible keyboard target).
  static constexpr Sense focusable_noninteractive() { return {false, false, true}; }
  constexpr bool interactive() const { return click || drag; }
  constexpr Sense operator|(Sense o) const { return {click || o.click, drag || o.drag, focusable || o.focusable}; }
  constexpr bool operator==(const Sense&) const = default;
};

class Response {
 public:
  Response() = default;

  Id id;
  Rect rect;           // the allocated rect
  Rect interact_rect;  // rect intersected with the clip: where the pointer counts
  Sense sense;
  bool enabled = true;

  // ---- pointer
  bool hovered() const { return hovered_; }
  bool contains_pointer() const { return contains_pointer_; }
  // Primary click or keyboard activation.
  bool clicked() const { return clicked_[0] || keyboard_activated_; }
  bool clicked_by(PointerButton b) const { return clicked_[index(b)]; }
  bool secondary_clicked() const { return clicked_by(PointerButton::Secondary); }
  bool middle_clicked() const { return clicked_by(PointerButton::Middle); }
  bool double_clicked() const { return double_clicked_by(PointerButton::Primary); }
  bool double_clicked_by(PointerButton b) const { return clicked_[index(b)] && double_[index(b)]; }
  bool keyboard_activated() const { return keyboard_activated_; }
  bool drag_started() const { return drag_started_; }
  bool drag_started_by(PointerButton b) const { return drag_started_ && button_ == b; }
  bool dragged() const { return dragged_; }
  bool dragged_by(PointerButton b) const { return dragged_ && button_ == b; }
  bool drag_stopped() const { return drag_stopped_; }
  bool drag_stopped_by(PointerButton b) const { return drag_stopped_ && button_ == b; }
  // A button went down on this widget and has not been released yet.
  bool is_pointer_button_down_on() const { return down_on_; }
  // Pointer movement of this frame while dragged (0 otherwise).
  Vec2 drag_delta() const { return drag_delta_; }
  // Where the press began, while this widget is pressed or dragged.
  std::optional<Vec2> press_origin() const { return press_origin_; }
  // The pointer position while this widget is pressed, dragged or clicked.
  std::optional<Vec2> interact_pointer_pos() const { return interact_pos_; }
  // The pointer position while hovered.
  std::optional<Vec2> hover_pos() const { return hover_pos_; }

  // ---- keyboard focus (the focus registry of the context)
  bool has_focus() const;
  bool gained_focus() const;
  bool lost_focus() const;
  void request_focus() const;
  void surrender_focus() const;

  // ---- changes made by the widget this frame
  bool changed() const { return changed_; }
  void mark_changed() { changed_ = true; }

  // ---- hover texts and tooltips (shown at the pointer while hovered)
  // Shown while hovered and enabled.
  Response& on_hover_text(std::string_view text);
  // Shown while hovered and disabled.
  Response& on_disabled_hover_text(std::string_view text);
  // A tooltip built by `add_contents` while hovered and enabled.
  Response& on_hover_ui(const std::function<void(Ui&)>& add_contents);
  Response& on_disabled_hover_ui(const std::function<void(Ui&)>& add_contents);
  // A hover popup of a fixed content width.
  Response& on_hover_ui_width(float width, const std::function<void(Ui&)>& add_contents);
  // Whether a hover text would show now.
  bool should_show_hover_ui() const;
  // Shows `shape` as the pointer's cursor while hovered.
  Response& on_hover_cursor(CursorShape shape);

  // ---- context menu: opens on a secondary click; its body runs while open.
  // Returns whether the menu is open.
  bool context_menu(const std::function<void(Ui&)>& add_contents) const;

  // A response covering both (hover and clicks of either).
  Response union_with(const Response& other) const;

  Context* context() const { return ctx_; }
  // The style of the UI the widget is in; its tooltips and menus are drawn with it.
  const std::shared_ptr<const Style>& style() const { return style_; }

 private:
  friend class Context;
  static constexpr std::size_t index(PointerButton b) { return static_cast<std::size_t>(b); }

  Context* ctx_ = nullptr;
  std::shared_ptr<const Style> style_;
  bool hovered_ = false;
  bool contains_pointer_ = false;
  bool clicked_[3] = {false, false, false};
  bool double_[3] = {false, false, false};
  bool keyboard_activated_ = false;
  bool drag_started_ = false;
  bool dragged_ = false;
  bool drag_stopped_ = false;
  bool down_on_ = false;
  PointerButton button_ = PointerButton::Primary;
  Vec2 drag_delta_;
  std::optional<Vec2> press_origin_;
  std::optional<Vec2> interact_pos_;
  std::optional<Vec2> hover_pos_;
  bool changed_ = false;
};

}  // namespace brimholt::gui
