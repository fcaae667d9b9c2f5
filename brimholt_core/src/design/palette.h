// The fixed colours the design system's widgets share (the accent is not among them: widgets
// read it from the style or take it as an argument). [any thread] Constants.
#pragma once

#include "brimholt_core/src/design/color.h"

namespace brimholt::core::palette {

inline constexpr Color kText = Color::from_rgb(238, 239, 242);       // bright text
inline constexpr Color kMutedText = Color::from_rgb(157, 163, 175);  // secondary text, idle glyphs
inline constexpr Color kEditorFill = Color::from_rgb(5, 8, 14);      // panels, the editor behind the backdrop
inline constexpr Color kWindowFill = Color::from_rgb(10, 15, 24);    // windows, quiet widget fills
inline constexpr Color kOutline = Color::from_rgb(37, 45, 61);       // widget and plot outlines
inline constexpr Color kAlert = Color::from_rgb(251, 146, 112);      // over-level, failure texts, signed differences
inline constexpr Color kSignal = Color::from_rgb(144, 163, 184);   // the unprocessed signal: input spectra, dry traces
inline constexpr Color kEmphasis = Color::from_rgb(149, 77, 255);  // soloed bands, static responses, warnings
inline constexpr Color kWellFill = Color::from_rgb(12, 14, 17);    // plot wells
inline constexpr Color kGridLine = Color::from_rgb(34, 37, 44);    // plot grid lines

}  // namespace brimholt::core::palette
