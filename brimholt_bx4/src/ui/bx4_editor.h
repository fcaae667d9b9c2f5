// The bus compressor's editor: inside the design system's product frame, the branded header
// and loudness readout, four section cards in a two-by-two grid ("BUS DYNAMICS", "BUS SIGNAL
// METERS", "TIMING / PARALLEL AUDIO", "SIDECHAIN → DETECTOR") and the output footer. Every
// frame is drawn from the shared records; parameters change only through the framework's
// setter, one begin / set / end gesture per change.
// [gui thread]
#pragma once

#include <memory>
#include <string_view>

#include "brimholt_bx4/src/lib/bx4_params.h"
#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::bx4 {

inline constexpr float kMainPanelHeight = 740.0f;  // the tallest the panel's area grows

inline constexpr std::string_view kDynamicsTitle = "BUS DYNAMICS";
inline constexpr std::string_view kMetersTitle = "BUS SIGNAL METERS";
inline constexpr std::string_view kTimingTitle = "TIMING / PARALLEL AUDIO";
inline constexpr std::string_view kSidechainTitle = "SIDECHAIN \u2192 DETECTOR";

// The records the editor shares with the plug-in (each a reference of the editor's own).
struct Bx4EditorHandles {
  std::shared_ptr<Bx4Params> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<Bx4LevelCells> levels;
  std::shared_ptr<Bx4GainReductionCell> gain_reduction;
  std::shared_ptr<SignalHistory> history;
};

// The sections of the panel's area, as fractions of its width and height.
struct Bx4PanelLayout {
  gui::Rect dynamics;
  gui::Rect meters;
  gui::Rect timing;
  gui::Rect sidechain;
  gui::Rect footer;
};
Bx4PanelLayout bx4_panel_layout(gui::Rect area);

// Where the signal-history window's open flag lives: the sidechain section's content area id
// with "signal-history".
gui::Id history_window_open_id();

// The panel, top to bottom: header, loudness readout, the sections, the footer.
void bx4_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                    const Bx4EditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const Bx4EditorHandles& handles);

}  // namespace brimholt::bx4
