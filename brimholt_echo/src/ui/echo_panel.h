// The body of the echo's editor under the design-system header: the loudness readout, eight
// areas on a 1500 x 740 design grid stretched over the panel rectangle (TIME MODE, the phrase
// view, the delay knobs, the mix fader, DRIVE, EQ, MODULATION and MODE with its output history
// strip) and the footer strip with the output footer and the Advanced toggle.
//
// Grid: sx = width / 1500, sy = height / 740, s = the smaller (the other when one is NaN).
// Area rectangles are placed in grid units (x by sx, y by sy); sizes marked "s" below scale by
// s; every other offset is in pixels.
// [gui thread] Parameters change only through the setter, one gesture per change.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/monitor/waveform_frame.h"
#include "brimholt_echo/src/ui/echo_editor_state.h"
#include "brimholt_echo/src/widgets/tempo_readout.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::echo {

inline constexpr float kGridWidth = 1500.0f;
inline constexpr float kGridHeight = 740.0f;
inline constexpr float kPanelHeightLimit = 740.0f;

inline constexpr std::string_view kTimeModeTitle = "TIME MODE";
inline constexpr std::string_view kDriveTitle = "DRIVE";
inline constexpr std::string_view kEqTitle = "EQ";
inline constexpr std::string_view kModulationTitle = "MODULATION";
inline constexpr std::string_view kModeTitle = "MODE";
inline constexpr std::string_view kHostPhraseText = "HOST PHRASE \u00b7 SEEK / LOOP FOLLOW";
inline constexpr std::string_view kDelayNote = "1\u20132000 ms     \u00b7     D dotted / T triplet";
inline constexpr std::string_view kHistoryCaption = "OUTPUT HISTORY \u00b7 L / R";
inline constexpr std::string_view kAdvancedText = "Advanced";
inline constexpr std::string_view kAdvancedOpenKey = "echo-advanced-open";

// The grid's scales for a panel rectangle.
struct EchoGrid {
  gui::Rect panel;
  float sx = 1.0f;
  float sy = 1.0f;
  float s = 1.0f;
  // A rectangle given in grid units.
  gui::Rect area(float x, float y, float width, float height) const;
};
EchoGrid echo_grid(gui::Rect panel);

struct EchoPanelLayout {
  EchoGrid grid;
  gui::Rect time_mode, phrase, delay, mix, drive, tone, modulation, voicing, footer;
};
EchoPanelLayout echo_panel_layout(gui::Rect panel);

// The id under which the drawer's open flag is kept.
gui::Id advanced_open_id();

// The TIME MODE tiles in column order: label (also the tile's id salt) and mode.
struct ModeTile {
  std::string_view label;
  TempoMode mode;
};
inline constexpr std::array<ModeTile, 3> kModeTiles{
    {{"BPM", TempoMode::ManualTempo}, {"HOST", TempoMode::HostSync}, {"MS", TempoMode::FreeTime}}};

// Writes a tempo mode: `sync` then `manual_bpm_mode`, each one full gesture, also unchanged.
void set_tempo_mode(const plugin::ParamSetter& setter, const EchoParams& params, TempoMode mode);

// The output history strip's column peaks: per column of 24 and channel, the largest
// |output| of its frames (NaN skipped), at most 1.
using HistoryPeaks = std::array<std::array<float, 2>, 24>;
HistoryPeaks history_peaks(std::span<const core::WaveformFrame> frames) noexcept;

// The strip over `rect`: a snapshot of the ring; nothing at all when no consistent copy was
// had, else the bars above 0, the baseline and the caption.
void output_history_strip(gui::Ui& ui, gui::Rect rect, const WaveformCapture& capture, WaveformSnapshot& snapshot);

// The panel (everything after the header); returns where its areas went.
EchoPanelLayout echo_editor_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                                  EchoEditorState& state);

}  // namespace brimholt::echo
