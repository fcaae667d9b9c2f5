// The "SIDECHAIN → DETECTOR" section of the bus compressor's panel: the detector source and
// high-pass choices with the detector's peak readout, then the SC Mix knob and the button
// that opens the floating signal-history window with the history view.
// [gui thread] Parameters change only through the setter, one gesture per click.
#pragma once

#include <array>
#include <string_view>

#include "brimholt_bx4/src/lib/bx4_params.h"
#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "brimholt_bx4/src/shared/signal_history.h"
#include "framework/gui/color.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::bx4 {

inline constexpr std::string_view kHistoryButton = "Signal / threshold history";
inline constexpr std::string_view kHistoryWindowTitle = "Measured stereo signal / gain reduction";
inline constexpr gui::Vec2 kHistoryWindowSize{1000.0f, 420.0f};

// The high-pass choices in display order, each with its parameter value.
struct HpfChoice {
  std::string_view text;
  std::int32_t value;
};
inline constexpr std::array<HpfChoice, 4> kHpfChoices{{{"Off", 0}, {"60 Hz", 1}, {"90 Hz", 2}, {"130 Hz", 3}}};

std::string detector_readout(float detector_peak_db);

// The window's open flag: the id of the section area that draws the rows, with
// "signal-history".
gui::Id history_window_id(const gui::Ui& section_area);

void bx4_sidechain_controls(gui::Ui& ui, const Bx4Params& params, const plugin::ParamSetter& setter,
                            const Bx4LevelCells& cells);
// `window_id` keeps the window's open flag (history_window_id of the section's area).
void bx4_history_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const Bx4Params& params,
                          gui::Color32 secondary, const SignalHistory& history, gui::Id window_id);
void bx4_history_window_content(gui::Ui& ui, const SignalHistory& history, const Bx4Params& params,
                                const plugin::ParamSetter& setter);

}  // namespace brimholt::bx4
