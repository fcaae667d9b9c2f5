// The look of a UI: visuals per widget state, selection (the design-system accent is the
// selection stroke colour), panel/window/extreme/faint fills, spacing and text styles. A
// UI carries a style; changing it affects that UI and every UI created inside it during the
// frame. Colours are premultiplied (`Color32`). [gui thread]
#pragma once

#include <map>
#include <optional>

#include "framework/gui/color.h"
#include "framework/gui/fonts.h"
#include "framework/gui/geometry.h"

namespace brimholt::gui {

class Response;

enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };

// How a widget is painted in one interaction state.
struct WidgetVisuals {
  Color32 bg_fill;         // fill of buttons, frames of widgets, slider tracks
  Color32 weak_bg_fill;    // subtler fill: hovered selectable labels, text-field insides
  Stroke bg_stroke;        // outline
  float rounding = 2.0f;   // corner radius
  Stroke fg_stroke;        // text and foreground lines (caption colour, check marks)
  float expansion = 0.0f;  // how far the frame grows in this state

  Color32 text_color() const { return fg_stroke.color; }
  bool operator==(const WidgetVisuals&) const = default;
};

struct WidgetStates {
  WidgetVisuals noninteractive;  // labels, separators, frames, disabled widgets
  WidgetVisuals inactive;        // interactive, not hovered
  WidgetVisuals hovered;         // hovered or holding keyboard focus
  WidgetVisuals active;          // pressed or dragged
  WidgetVisuals open;            // a drop-down or menu button whose popup is open
  bool operator==(const WidgetStates&) const = default;
};

struct Selection {
  Color32 bg_fill;
  Stroke stroke;  // the accent of widgets that take no colour
  bool operator==(const Selection&) const = default;
};

struct Visuals {
  bool dark_mode = true;
  // Colour of all text that does not set its own colour.
  std::optional<Color32> override_text_color;
  WidgetStates widgets;
  Selection selection;
  Color32 hyperlink_color;
  Color32 faint_bg_color;    // striped rows and the like
  Color32 extreme_bg_color;  // text-field and plot backgrounds
  Color32 code_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  float window_rounding = 6.0f;
  Stroke window_stroke;
  Color32 window_fill;  // floating windows, popups, tooltips
  Color32 panel_fill;   // panels
  float menu_rounding = 6.0f;
  float disabled_alpha = 0.5f;  // disabled widgets are drawn at this opacity

  // Default text colour: the override when set, else the non-interactive foreground.
  Color32 text_color() const { return override_text_color.value_or(widgets.noninteractive.fg_stroke.color); }
  // Colour of strong text ("strong" is a colour, not a face).
  Color32 strong_text_color() const { return widgets.active.fg_stroke.color; }
  Color32 weak_text_color() const;

  // The toolkit's stock dark and light visuals.
  static Visuals dark();
  static Visuals light();
  bool operator==(const Visuals&) const = default;
};

struct Spacing {
  Vec2 item_spacing{8.0f, 4.0f};    // between consecutive widgets
  Vec2 button_padding{6.0f, 3.0f};  // between a button's frame and its text
  Margin window_margin = Margin::same(8.0f);
  Margin menu_margin = Margin::same(6.0f);
  float indent = 18.0f;
  Vec2 interact_size{40.0f, 20.0f};  // minimum size of interactive widgets; row height
  float combo_width = 120.0f;
  float text_edit_width = 200.0f;
  float drag_value_width = 80.0f;
  float icon_width = 14.0f;
  float tooltip_width = 500.0f;  // wrap width of hover texts
  float scroll_bar_width = 8.0f;
  bool operator==(const Spacing&) const = default;
};

struct Style {
  std::map<TextStyle, FontId> text_styles = default_text_styles();
  // Text style used by labels and buttons that do not choose one.
  std::optional<TextStyle> override_text_style;
  Spacing spacing;
  Visuals visuals = Visuals::dark();
  float drag_threshold = 6.0f;  // points a press must move to become a drag

  FontId font(TextStyle s) const;
  // Visuals of a widget given its response: noninteractive when disabled or not sensing
  // clicks/drags, active while pressed or dragged, hovered while hovered or focused,
  // else inactive.
  const WidgetVisuals& interact(const Response& r) const;
  // The same for a selectable: a selected one takes the selection fill and stroke.
  WidgetVisuals interact_selectable(const Response& r, bool selected) const;

  static std::map<TextStyle, FontId> default_text_styles();
  bool operator==(const Style&) const = default;
};

}  // namespace brimholt::gui
