// Containers: frames (fill, stroke, rounding, margins), the central panel, vertical and
// horizontal scroll areas, floating windows with an open flag and a first-use size, popups
// below their opener, drop-downs and context menus. Each runs a closure with the UI of its
// body. [gui thread]
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "framework/gui/ui.h"

namespace brimholt::gui {

namespace detail {
// Runs a body `f` through `run` (which takes a std::function body and returns the
// container's Response) and gives back the body's result with the response.
template <class F, class Runner>
auto inner_response(F& f, Runner&& run) {
  using R = std::invoke_result_t<F, Ui&>;
  if constexpr (std::is_void_v<R>) {
    return InnerResponse<void>{run([&](Ui& u) { f(u); })};
  } else {
    std::optional<R> out;
    Response r = run([&](Ui& u) { out.emplace(f(u)); });
    return InnerResponse<R>{std::move(*out), r};
  }
}
// The same for bodies that may not run (closed windows and popups): the body's result
// when it ran (true for a void body), else nothing.
template <class F, class Runner>
auto optional_result(F& f, Runner&& run) {
  using R = std::invoke_result_t<F, Ui&>;
  using Out = std::conditional_t<std::is_void_v<R>, bool, R>;
  std::optional<Out> out;
  run([&](Ui& u) {
    if constexpr (std::is_void_v<R>) {
      f(u);
      out.emplace(true);
    } else {
      out.emplace(f(u));
    }
  });
  return out;
}
}  // namespace detail

// A rectangle around a UI: outer margin, fill, stroke, rounding, inner margin.
struct Frame {
  Margin inner_margin;
  Margin outer_margin;
  float rounding = 0.0f;
  Color32 fill;
  Stroke stroke;

  static Frame none() { return {}; }
  // A framed group in the style's non-interactive look.
  static Frame group(const Style& style);

  Frame& with_inner_margin(Margin m) {
    inner_margin = m;
    return *this;
  }
  Frame& with_outer_margin(Margin m) {
    outer_margin = m;
    return *this;
  }
  Frame& with_rounding(float r) {
    rounding = r;
    return *this;
  }
  Frame& with_fill(Color32 c) {
    fill = c;
    return *this;
  }
  Frame& with_stroke(Stroke s) {
    stroke = s;
    return *this;
  }

  // Lays the body out in `ui`'s layout; the frame is painted behind it.
  template <class F>
  auto show(Ui& ui, F&& f) const {
    return detail::inner_response(f, [&](const std::function<void(Ui&)>& body) { return show_dyn(ui, body); });
  }
  Response show_dyn(Ui& ui, const std::function<void(Ui&)>& body) const;
};

// The rest of `ui`'s space as one panel: the frame is painted over the whole region and the
// body runs inside the inner margins.
template <class F>
auto central_panel(Ui& ui, const Frame& frame, F&& f);
Response central_panel_dyn(Ui& ui, const Frame& frame, const std::function<void(Ui&)>& body);

class ScrollArea {
 public:
  static ScrollArea vertical() { return ScrollArea(false, true); }
  static ScrollArea horizontal() { return ScrollArea(true, false); }
  static ScrollArea both() { return ScrollArea(true, true); }

  // The area's id is the enclosing UI's id combined with this salt.
  ScrollArea& id_salt(std::string_view salt) {
    salt_ = std::string(salt);
    return *this;
  }
  // Shrink to the content's size on each axis (true) or fill the available space (false).
  ScrollArea& auto_shrink(bool x, bool y) {
    shrink_x_ = x;
    shrink_y_ = y;
    return *this;
  }
  ScrollArea& max_height(float h) {
    max_height_ = h;
    return *this;
  }
  ScrollArea& max_width(float w) {
    max_width_ = w;
    return *this;
  }
  // Show the scroll bar even when the content fits.
  ScrollArea& always_show_scroll(bool on) {
    always_show_ = on;
    return *this;
  }
  // Scroll to this offset (points from the top-left of the content); shows from the next frame.
  ScrollArea& scroll_offset(Vec2 offset) {
    forced_offset_ = offset;
    return *this;
  }

  // The wheel delta that no widget of the body consumed scrolls the area after the body.
  template <class F>
  auto show(Ui& ui, F&& f) const {
    return detail::inner_response(f, [&](const std::function<void(Ui&)>& body) { return show_dyn(ui, body); });
  }
  Response show_dyn(Ui& ui, const std::function<void(Ui&)>& body) const;

 private:
  ScrollArea(bool h, bool v) : horizontal_(h), vertical_(v) {}
  bool horizontal_;
  bool vertical_;
  std::string salt_ = "scroll-area";
  bool shrink_x_ = true;
  bool shrink_y_ = true;
  float max_height_ = 1.0e30f;
  float max_width_ = 1.0e30f;
  bool always_show_ = false;
  std::optional<Vec2> forced_offset_;
};

// A floating window: title bar, movable, resizable, collapsible (the toolkit's defaults)
// unless turned off. Its position and size after the first show are kept under its id.
class Window {
 public:
  explicit Window(std::string title) : title_(std::move(title)), id_(Id(title_)) {}

  Window& id(Id id) {
    id_ = id;
    return *this;
  }
  // Bound open flag: the window shows while *open is true; its close control clears it.
  Window& open(bool* open) {
    open_ = open;
    return *this;
  }
  // Size the window takes the first time it is shown in this context.
  Window& default_size(Vec2 size) {
    default_size_ = size;
    return *this;
  }
  Window& default_pos(Vec2 pos) {
    default_pos_ = pos;
    return *this;
  }
  // Pins the window every frame: its point at `pivot` (fractions of its size, (1, 1) the
  // bottom-right corner) goes to the screen's point at the same fractions, moved by `offset`.
  Window& anchor(Vec2 pivot, Vec2 offset) {
    anchor_pivot_ = pivot;
    anchor_offset_ = offset;
    return *this;
  }
  Window& resizable(bool on) {
    resizable_ = on;
    return *this;
  }
  Window& collapsible(bool on) {
    collapsible_ = on;
    return *this;
  }
  Window& movable(bool on) {
    movable_ = on;
    return *this;
  }
  Window& title_bar(bool on) {
    title_bar_ = on;
    return *this;
  }

  // Runs the body when the window is open and not collapsed; returns its result then. The
  // wheel delta the body leaves scrolls the window. Shown from a UI, the window's content
  // takes that UI's style (its accent, spacing and text styles); from the context, the
  // context's style.
  template <class F>
  auto show(Ui& parent, F&& f) const {
    return detail::optional_result(
        f, [&](const std::function<void(Ui&)>& body) { show_dyn(parent.ctx(), parent.style_ptr(), body); });
  }
  template <class F>
  auto show(Context& ctx, F&& f) const {
    return detail::optional_result(f, [&](const std::function<void(Ui&)>& body) { show_dyn(ctx, nullptr, body); });
  }
  Response show_dyn(Context& ctx, std::shared_ptr<const Style> style, const std::function<void(Ui&)>& body) const;

 private:
  std::string title_;
  Id id_;
  bool* open_ = nullptr;
  std::optional<Vec2> default_size_;
  std::optional<Vec2> default_pos_;
  std::optional<Vec2> anchor_pivot_;
  Vec2 anchor_offset_;
  bool resizable_ = true;
  bool collapsible_ = true;
  bool movable_ = true;
  bool title_bar_ = true;
};

// The body of the popup `popup_id` below `opener` while it is open (open it with
// `ctx.toggle_popup(popup_id)` on the opener's click). A click outside closes it; a
// click on the opener while open closes it too. Returns the body's result while open.
// With UiKind::ComboList a selectable or button clicked in it closes it (drop-down
// behaviour); with UiKind::Menu its items size to the widest and nothing closes it but
// `close_menu`; UiKind::Popup is a plain popup whose labels wrap.
template <class F>
auto popup_below_widget(Ui& ui, Id popup_id, const Response& opener, F&& f, float min_width = 0.0f,
                        UiKind kind = UiKind::Popup);
bool popup_below_widget_dyn(Ui& ui, Id popup_id, const Response& opener, UiKind kind, float min_width,
                            const std::function<void(Ui&)>& body);

// A drop-down: a button showing `selected_text` that toggles a list of choices below it.
// A selectable clicked in the list closes it.
class ComboBox {
 public:
  explicit ComboBox(std::string_view id_salt) : salt_(id_salt) {}
  static ComboBox from_id(Id id) {
    ComboBox c("");
    c.id_ = id;
    return c;
  }
  ComboBox& selected_text(RichText text) {
    selected_ = std::move(text);
    return *this;
  }
  ComboBox& width(float w) {
    width_ = w;
    return *this;
  }

  // The response is the drop-down button's; the result is the list body's while open.
  template <class F>
  auto show_ui(Ui& ui, F&& f) {
    Response resp;
    auto out = detail::optional_result(f, [&](const std::function<void(Ui&)>& body) { resp = show_dyn(ui, body); });
    return InnerResponse<decltype(out)>{std::move(out), resp};
  }
  Response show_dyn(Ui& ui, const std::function<void(Ui&)>& body);

 private:
  std::string salt_;
  std::optional<Id> id_;
  RichText selected_;
  std::optional<float> width_;
};

// A header line with a disclosure triangle; a click opens or closes its body. The open
// state is kept in the context's memory under the header's id (by default the id of its
// text alone), so it survives from frame to frame while the window stays open.
class CollapsingHeader {
 public:
  explicit CollapsingHeader(RichText text) : text_(std::move(text)), id_(Id(text_.text())) {}
  CollapsingHeader& id(Id id) {
    id_ = id;
    return *this;
  }
  CollapsingHeader& default_open(bool open) {
    default_open_ = open;
    return *this;
  }
  // Runs the body while open; returns its result then.
  template <class F>
  auto show(Ui& ui, F&& f) const {
    return detail::optional_result(f, [&](const std::function<void(Ui&)>& body) { show_dyn(ui, body); });
  }
  Response show_dyn(Ui& ui, const std::function<void(Ui&)>& body) const;

 private:
  RichText text_;
  Id id_;
  bool default_open_ = false;
};

// `n` equal columns side by side in the available width (separated by the item spacing);
// `f` gets the column UIs. The row takes the height of its tallest column.
template <class F>
void columns(Ui& ui, int n, F&& f);
void columns_dyn(Ui& ui, int n, const std::function<void(std::span<Ui>)>& body);

// ---- template definitions

template <class F>
void columns(Ui& ui, int n, F&& f) {
  columns_dyn(ui, n, [&](std::span<Ui> cols) { f(cols); });
}

template <class F>
auto central_panel(Ui& ui, const Frame& frame, F&& f) {
  return detail::inner_response(
      f, [&](const std::function<void(Ui&)>& body) { return central_panel_dyn(ui, frame, body); });
}

template <class F>
auto popup_below_widget(Ui& ui, Id popup_id, const Response& opener, F&& f, float min_width, UiKind kind) {
  return detail::optional_result(f, [&](const std::function<void(Ui&)>& body) {
    popup_below_widget_dyn(ui, popup_id, opener, kind, min_width, body);
  });
}

}  // namespace brimholt::gui
