// The distortion editor as the user sees it: inside the design system's frame the header with
// its loudness readout and the three model tabs in the header's free rectangle, then the
// panel of nine rounded sections laid out on a 750 x 740 design grid (input and mix, the
// waveform overlay, drive, tone and output, the true-peak meter, the multiband cells, the
// EQ curve editor, the harmonics view, the character tabs and the clip-transfer view).
//
// [gui thread] The layout and the texts are pure functions ([any thread]).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_distortion/src/ui/mod/distortion_view_state.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::distortion {

inline constexpr std::string_view kProductId = "distortion";
inline constexpr float kPanelHeightLimit = 740.0f;
inline constexpr std::size_t kSectionCount = 9;
inline constexpr std::array<std::string_view, kModelCount> kModelTabLabels = {"DISTORTION", "DRIVE", "OVERDRIVE"};
inline constexpr std::string_view kCharacterCaption = "CHARACTER";
inline constexpr std::string_view kMultibandLabel = "MULTIBAND";
inline constexpr std::string_view kAdvancedButton = "Advanced\u2026";
inline constexpr std::string_view kFullBandRoute = "Full-band route";
inline constexpr std::string_view kBandProcessing = "Band processing";
inline constexpr std::string_view kPassThrough = "Pass-through";
inline constexpr std::string_view kRouteHoverText =
    "Toggle this band's processing. Disabled bands pass unchanged; this is routing status, not an invented level "
    "meter.";

// The nine section rectangles of a panel rectangle, in drawing order.
std::array<gui::Rect, kSectionCount> distortion_sections(gui::Rect panel) noexcept;

// The three model tabs in the header's free rectangle (nothing for an empty one).
std::array<gui::Rect, kModelCount> model_tab_rects(gui::Rect extra) noexcept;

// The routing button's text of a band cell.
std::string_view band_route_text(bool multiband, bool band_enabled) noexcept;

// The character tab's hover text: the explanation of character k under the current model.
std::string character_tooltip_text(std::int32_t character, std::int32_t model);

// The content the product frame runs: header, readout, model tabs and the nine sections.
// Returns the panel's rectangle.
gui::Rect distortion_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                           DistortionEditorState& state);

}  // namespace brimholt::distortion
