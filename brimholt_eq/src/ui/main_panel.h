// The body of the equaliser's editor, run once per frame inside the product frame: the
// editor header and its loudness readout, the response section, the band strip and the
// analysis drawers side by side under it, and the output footer. It owns the band gestures'
// selection: it reads the gesture memory, drops selected slots that hold no band, hands the
// selection to the plot and the band panel and writes it back.
//
// Layout, as fractions of the section that allocate_plot_rect gives (740 high when there is
// room, at least 100): plot 0 to 0.62 of the height; band and drawer cards 0.64 to 0.92
// (band card 0 to 0.77 of the width, drawers 0.78 to 1.0); footer 0.94 to 1.0.
// [gui thread]
#pragma once

#include <cstddef>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

inline constexpr float kMainSectionHeight = 740.0f;
inline constexpr std::string_view kDrawersTitle = "ANALYSIS DRAWERS";
inline constexpr std::string_view kHistogramWindowTitle = "Amplitude distribution \u00b7 Histogram";
inline constexpr std::string_view kWaveformsWindowTitle = "Input / output / difference waveforms";
inline constexpr gui::Vec2 kDrawerWindowSize{1080.0f, 420.0f};

// The parts of the main section.
struct MainPanelLayout {
  gui::Rect plot;
  gui::Rect bands;
  gui::Rect drawers;
  gui::Rect footer;
};
MainPanelLayout main_panel_layout(gui::Rect section);

// The selection without the slots that hold no band: indexes at or above the visible band
// count or above 11, and slots whose `present` is off.
BandSelection prune_selection(BandSelection selection, std::size_t visible_bands, const EqParams& params);

// The drawers card's content: the two help labels and the two drawer buttons with their
// floating windows (histogram, waveforms), whose open flags live in GUI memory.
void analysis_drawers(gui::Ui& ui, EqEditorState& state);

// The whole panel for the equaliser's registry record.
void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter, EqEditorState& state);

}  // namespace brimholt::eq
