// The branded band at the top of every product editor: the brand emblem and wordmark, the
// product's name and subtitle (hovering them opens the product's help), the session bar and
// the round power button that toggles the product's `bypass` parameter through the host. It
// publishes the meter rectangle (where the loudness readout draws) and the extra rectangle
// (free for product panels) in the editor memory. Product contents call it first.
//
// Geometry: W is the UI's available width, u = W / 1520 scales horizontal positions and
// Q = min(u, 1) font sizes; vertical positions are fixed pixels. [gui thread] The bypass
// value is read from the parameter and changed only through the setter.
#pragma once

#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/product_registry.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::core {

inline constexpr float kHeaderHeight = 90.0f;
inline constexpr float kHeaderGap = 14.0f;  // space the header leaves below itself
inline constexpr float kHeaderDesignWidth = 1520.0f;
inline constexpr float kEmblemLeft = 28.0f;  // design units from the header's left
inline constexpr float kEmblemSide = 42.0f;  // pixels, not scaled

inline constexpr std::string_view kHeaderHelpHint =
    "Drag knobs vertically \u00b7 Shift = fine \u00b7 double-click = default \u00b7 click the value to type \u00b7 arrows = step.";
inline constexpr std::string_view kPowerTooltip = "Power / Bypass \u00b7 host-automatable";

// The subtitle under the product name: the registry category, except for the distortion
// ("Saturation & Distortion"), the echo ("Advanced Delay") and the stereo analyser ("Stereo
// Intelligence").
std::string_view header_subtitle(std::string_view product_id, const ProductInfo& info);

// The header's rectangles for a header rectangle R and product id.
struct HeaderLayout {
  float u = 1.0f;  // horizontal scale
  float q = 1.0f;  // font scale
  gui::Rect backdrop;
  gui::Rect emblem;    // the emblem's box (42 px square at any width)
  gui::Vec2 wordmark;  // left-centre anchor
  gui::Vec2 name;      // left-top anchor
  gui::Vec2 subtitle;  // left-top anchor
  gui::Rect help;
  gui::Rect session_bar;
  gui::Rect compare;
  gui::Vec2 power_centre;
  gui::Rect power;
  gui::Rect meter;
  gui::Rect extra;
};
// The distortion's compare rectangle lies in the header's lower band, right of the meter
// rectangle, so the compare button never covers the loudness readout's Reset.
HeaderLayout header_layout(gui::Rect header, std::string_view product_id);

// Draws the header across the UI's available width, runs the session bar, handles the power
// button, stores the meter and extra rectangles and adds 14 px of space below. Returns the
// header band's height (90 px).
float editor_header(gui::Ui& ui, const ProductInfo& info, std::string_view product_id,
                    const plugin::ParamSetter& setter, const plugin::BoolParam& bypass);

// The rectangle the header left free for the product this frame ("header-extra-rect"), or
// the empty rectangle (min +inf, max -inf) when nothing is stored.
gui::Rect header_extra_rect(const gui::Ui& ui);

}  // namespace brimholt::core
