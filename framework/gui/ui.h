// A region of the window with a layout, a cursor, a clip rectangle, a style and an id:
// what widgets are placed in. Widgets follow one order: allocate the rect (`allocate_*`),
// get the response (`interact` senses hover, clicks, drags and focus), change state, paint
// (`painter()`), return the response.
//
// Child UIs: `child_ui` at an explicit rect (salted id, clipped to this UI's clip) and the
// scoped layouts (`horizontal`, `horizontal_wrapped`, `vertical`, `with_layout`, `scope`,
// `add_enabled_ui`, `allocate_ui_with_layout`) that take the space their content used in
// this UI's layout. [gui thread] A UI lives for one frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "framework/gui/context.h"
#include "framework/gui/layout.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/style.h"
#include "framework/gui/text.h"

struct ImGuiWindow;

namespace brimholt::gui {

template <class R>
struct InnerResponse {
  R inner;
  Response response;
};
template <>
struct InnerResponse<void> {
  Response response;
};

// The kind of container a UI is drawn in; popups and menus close on some clicks.
enum class UiKind : std::uint8_t { Panel, Tooltip, Popup, Menu, ComboList, Window };

// The layer (toolkit root window id) that a toolkit window's contents are drawn in; 0 for none.
std::uint32_t layer_of(const ImGuiWindow* window);

class Ui {
 public:
  // A UI in toolkit window `window` (the runtime and containers make these).
  Ui(Context& ctx, Id id, Rect max_rect, Rect clip_rect, Layout layout, std::shared_ptr<const Style> style,
     ImGuiWindow* window, UiKind kind = UiKind::Panel);

  Context& ctx() const { return *ctx_; }
  Input& input() const { return ctx_->input(); }
  GuiMemory& memory() const { return ctx_->memory(); }

  // ---- ids
  Id id() const { return id_; }
  Id make_persistent_id(std::string_view salt) const { return id_.with(salt); }
  // The id of the next widget that does not name one (stable while call order is).
  Id next_auto_id() { return id_.with(auto_counter_++); }

  // ---- style
  const Style& style() const { return *style_; }
  std::shared_ptr<const Style> style_ptr() const { return style_; }
  // This UI's style for changing; the change applies here and to UIs created from here on.
  Style& style_mut();
  void set_style(std::shared_ptr<const Style> style) { style_ = std::move(style); }
  const Visuals& visuals() const { return style_->visuals; }
  Spacing& spacing_mut() { return style_mut().spacing; }

  // ---- enabled
  bool is_enabled() const { return enabled_; }
  // Disables this UI (and what is created in it); a disabled UI cannot be enabled again.
  void disable() { enabled_ = false; }
  void set_enabled(bool enabled) {
    if (!enabled) enabled_ = false;
  }

  // ---- geometry
  Rect max_rect() const { return max_rect_; }
  // The bounding rect of what was allocated so far.
  Rect min_rect() const { return min_rect_; }
  Rect clip_rect() const { return clip_; }
  // Clips to the intersection with `rect` from now on.
  void set_clip_rect(Rect rect) { clip_ = rect; }
  const Layout& layout() const { return layout_; }
  // The free space in the layout's direction from the cursor to the edge of max_rect.
  Rect available_rect() const;
  Vec2 available_size() const { return available_rect().size(); }
  float available_width() const { return available_size().x; }
  float available_height() const { return available_size().y; }
  // The next position the layout places at.
  Vec2 cursor() const;
  // Grows min_rect to at least this width / height.
  void set_min_width(float width);
  void set_min_height(float height);
  bool is_rect_visible(Rect rect) const { return clip_.intersects(rect) && clip_.is_positive(); }
  // Where what this UI places can be seen at all, scrolling included: its clip, unbounded in
  // the directions an enclosing scroll area scrolls, and narrowed to every fixed child rect
  // on the way. A widget or text outside it cannot be reached. The layout checks read it
  // from the paint and widget logs.
  Rect reach_rect() const { return reach_; }
  void set_reach_rect(Rect rect) { reach_ = rect; }
  UiKind kind() const { return kind_; }

  // ---- allocation
  // Space of `desired` size in the layout (no interaction).
  Rect allocate_space(Vec2 desired);
  Response allocate_response(Vec2 desired, Sense sense);
  std::pair<Rect, Response> allocate_exact_size(Vec2 desired, Sense sense);
  // Takes an explicit rect: the layout advances past it; the response senses `sense`.
  Response allocate_rect(Rect rect, Sense sense);
  // Advances the layout as if `rect` had been allocated.
  void advance_cursor_after_rect(Rect rect);
  // Senses `sense` on `rect` under `id` without touching the layout.
  Response interact(Rect rect, Id id, Sense sense) const { return ctx_->interact(*this, rect, id, sense); }
  // Empty space along the layout's main direction (no item spacing is added).
  void add_space(float points);

  // ---- painting
  Painter painter() const;
  // A painter clipped to the intersection of this UI's clip and `rect`.
  Painter painter_at(Rect rect) const { return painter().with_clip_rect(rect); }

  // ---- child UIs
  // A child at `max_rect` with its own layout, id = this id combined with `salt` (salted
  // again with its index when the id repeats in the frame), clipped to the intersection of
  // this UI's clip and max_rect. It does not take space in this UI's layout.
  Ui child_ui(Rect max_rect, Layout layout, std::string_view salt);
  Ui child_ui_with_id(Rect max_rect, Layout layout, Id id);

  template <class F>
  auto scope(F&& f) {
    return with_layout(layout_, std::forward<F>(f));
  }
  // A row: full available width, one control height, items vertically centred; runs right
  // to left when this layout prefers right to left.
  template <class F>
  auto horizontal(F&& f) {
    return run_nested(horizontal_rect(), row_layout(false), std::forward<F>(f));
  }
  // A row that wraps onto further rows when full.
  template <class F>
  auto horizontal_wrapped(F&& f) {
    return run_nested(horizontal_rect(), row_layout(true), std::forward<F>(f));
  }
  template <class F>
  auto vertical(F&& f) {
    return with_layout(Layout::top_down(Align::Min), std::forward<F>(f));
  }
  // A nested layout in the rest of the available space.
  template <class F>
  auto with_layout(Layout layout, F&& f) {
    return run_nested(available_rect(), layout, std::forward<F>(f));
  }
  // A nested layout in a rect of `desired` size placed by this layout.
  template <class F>
  auto allocate_ui_with_layout(Vec2 desired, Layout layout, F&& f) {
    const Rect r = allocate_space(desired);
    return run_at(r, layout, std::forward<F>(f), false);
  }
  // A nested scope at an explicit rect; this layout advances past what it used.
  template <class F>
  auto allocate_ui_at_rect(Rect rect, F&& f) {
    return run_at(rect, layout_, std::forward<F>(f), true);
  }
  // A nested scope that is disabled unless `enabled` (and this UI is enabled).
  template <class F>
  auto add_enabled_ui(bool enabled, F&& f) {
    return run_nested(available_rect(), layout_, std::forward<F>(f), !enabled);
  }
  // A nested scope whose ids are salted with `salt`.
  template <class F>
  auto push_id(std::string_view salt, F&& f) {
    return run_nested(available_rect(), layout_, std::forward<F>(f), false, id_.with(salt));
  }
  template <class F>
  auto push_id(std::uint64_t salt, F&& f) {
    return run_nested(available_rect(), layout_, std::forward<F>(f), false, id_.with(salt));
  }

  // ---- widgets (see widgets.h for their options)
  Response label(const RichText& text);
  Response small(std::string_view text);
  Response heading(std::string_view text);
  Response monospace(std::string_view text);
  Response strong(std::string_view text);
  Response colored_label(Color32 color, std::string_view text);
  Response button(const RichText& text);
  Response small_button(const RichText& text);
  Response selectable_label(bool selected, const RichText& text);
  // Toggles `*value` when clicked.
  Response toggle_value(bool* value, const RichText& text);
  Response checkbox(bool* value, const RichText& text);
  void separator();
  Response text_edit_singleline(std::string* text);
  // A menu button: in a menu a submenu opening on hover, elsewhere a button toggling a
  // popup menu below it.
  InnerResponse<void> menu_button(const RichText& text, const std::function<void(Ui&)>& add_contents);
  // Closes the menu, drop-down or popup this UI is in (and its parent menus).
  void close_menu();

  // ---- for containers and native widgets
  ImGuiWindow* window() const { return window_; }
  // Places the toolkit's cursor at `pos` with this UI's clip, for a native widget.
  void begin_native(Rect rect) const;
  void end_native() const;

 private:
  Layout row_layout(bool wrap) const;
  Rect horizontal_rect() const;
  Ui nested_ui(Rect max_rect, Layout layout, bool disable, std::optional<Id> id);
  Response finish_nested(Ui& child);

  template <class F>
  auto run_nested(Rect max_rect, Layout layout, F&& f, bool disable = false, std::optional<Id> id = std::nullopt) {
    Ui child = nested_ui(max_rect, layout, disable, id);
    using R = std::invoke_result_t<F, Ui&>;
    if constexpr (std::is_void_v<R>) {
      f(child);
      return InnerResponse<void>{finish_nested(child)};
    } else {
      R r = f(child);
      return InnerResponse<R>{std::move(r), finish_nested(child)};
    }
  }
  template <class F>
  auto run_at(Rect rect, Layout layout, F&& f, bool advance) {
    Ui child = nested_ui(rect, layout, false, std::nullopt);
    using R = std::invoke_result_t<F, Ui&>;
    if constexpr (std::is_void_v<R>) {
      f(child);
      return InnerResponse<void>{finish_at(child, rect, advance)};
    } else {
      R r = f(child);
      return InnerResponse<R>{std::move(r), finish_at(child, rect, advance)};
    }
  }
  Response finish_at(Ui& child, Rect rect, bool advance);

  Context* ctx_;
  Id id_;
  Rect max_rect_;
  Rect clip_;
  Rect reach_;
  Layout layout_;
  std::shared_ptr<const Style> style_;
  ImGuiWindow* window_;
  UiKind kind_;
  bool enabled_ = true;
  std::uint64_t auto_counter_ = 0;

  // layout state
  Rect min_rect_;
  Vec2 cursor_;              // next main-axis position (x for rows, y for columns), row top
  float row_bottom_ = 0.0f;  // horizontal: bottom of the current row
  bool row_empty_ = true;
  bool continues_row_ = false;  // a scope that goes on with its parent's wrapping row

  friend class Context;
};

}  // namespace brimholt::gui
