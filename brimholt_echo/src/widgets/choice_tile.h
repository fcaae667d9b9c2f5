// The echo editor's choice tile: a large rounded tile with a centred label, used for the
// tempo modes, the voicing and the Advanced toggle. The caller acts on the click.
// [gui thread]
#pragma once

#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"

namespace brimholt::echo {

inline constexpr core::Color kTileFill = core::Color::from_rgb(0x07, 0x0C, 0x14);
inline constexpr core::Color kTileBorder = core::Color::from_rgb(0x25, 0x2D, 0x3D);
inline constexpr core::Color kTileMutedText = core::Color::from_rgb(0x9D, 0xA3, 0xAF);
inline constexpr core::Color kTileBrightText = core::Color::from_rgb(0xEE, 0xEF, 0xF2);

// One clickable (and focusable) tile over `rect` under the id of `ui` combined with `salt`.
// Selected tiles glow and fill with the accent; the border is the accent while hovered or
// selected. Returns the click response unchanged.
gui::Response choice_tile(gui::Ui& ui, gui::Rect rect, std::string_view salt, std::string_view label, bool selected);

}  // namespace brimholt::echo
