// The duck's editor: one reference panel inside the design system's product frame: the
// branded header and loudness readout, four section cards (trigger routing, amount and cycle
// length, the measured-audio section that opens the signal window, the editable volume
// curve) and the output footer. Every frame is drawn from the shared records; parameters
// change only through the framework's setter, one begin / set / end gesture per change.
// [gui thread]
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_duck/src/lib/duck_params.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::duck {

inline constexpr float kMainSectionHeight = 740.0f;  // the tallest the panel's area grows

inline constexpr std::string_view kRoutingTitle = "TRIGGER \u2192 SOURCE \u2192 THIS TRACK";
inline constexpr std::string_view kAmountTitle = "DUCK AMOUNT / CYCLE";
inline constexpr std::string_view kMeasuredTitle = "MEASURED AUDIO / ENVELOPE";
inline constexpr std::string_view kEnvelopeTitle = "EDITABLE VOLUME ENVELOPE";

inline constexpr std::array<std::string_view, 3> kModeNames = {"Tempo / Transport", "Sidechain rising edge",
                                                               "MIDI Note On"};
inline constexpr std::array<std::string_view, 2> kSourceNames = {"Internal \u00b7 Main", "External \u00b7 Aux"};
inline constexpr std::array<std::string_view, 7> kDivisionNames = {
    "Whole", "Half", "Quarter", "Eighth", "Sixteenth", "Dotted eighth", "Eighth triplet"};

inline constexpr std::string_view kTempoSource = "Source \u00b7 Host transport / clock";
inline constexpr std::string_view kMidiSource = "Source \u00b7 Host MIDI input";
inline constexpr std::string_view kTarget = "Target \u00b7 This track (Main stereo)";
inline constexpr std::string_view kTargetHoverText =
    "Duck processes only the stereo main input at its current insert. It cannot select or process another mixer "
    "track. For external audio triggering, route the desired source to this plugin's auxiliary sidechain input in "
    "your DAW; the source audio is detection-only. Silent or unavailable external input stays silent.";
inline constexpr std::string_view kCurveLabel = "Gain across one triggered cycle";

inline constexpr std::string_view kSignalButton = "Live stereo signal / detector";
inline constexpr std::string_view kSignalWindowTitle = "Duck \u00b7 measured signal / detector";
inline constexpr gui::Vec2 kSignalWindowSize{1000.0f, 520.0f};
inline constexpr float kSignalLanesHeight = 460.0f;
inline constexpr std::string_view kMeasuredNote = "Depth sets contour strength \u00b7 Mix blends ducked and dry audio";
inline constexpr std::string_view kMeasuredHoverText =
    "Cycle length sets full envelope duration, not trigger offset. Sidechain retriggers on a rising detector edge, "
    "MIDI on Note On. Delta includes Mix and Output; Bypass returns dry Main.";

// Knob diameters of the amount section (each shrinks where its row is too narrow).
inline constexpr float kAmountKnobDiameter = 160.0f;
inline constexpr float kThresholdKnobDiameter = 84.0f;
inline constexpr float kOutputKnobDiameter = 76.0f;

// The records the editor shares with the plug-in (each a reference of the editor's own, so
// closing the editor never frees what the audio side uses).
struct DuckEditorHandles {
  std::shared_ptr<DuckParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<std::atomic<double>> detector_level;  // dBFS of the last block's detector peak
  std::shared_ptr<effects::SignalLanes> lanes;
  std::shared_ptr<std::atomic<double>> tempo;  // BPM
};

// The sections of the panel's area R and the footer, as fractions of R.
struct DuckPanelLayout {
  gui::Rect routing;
  gui::Rect amount;
  gui::Rect measured;
  gui::Rect envelope;
  gui::Rect footer;
};
DuckPanelLayout duck_panel_layout(gui::Rect area);

// The length of one cycle in ms at a tempo and division: 60000 / tempo x beats per cycle.
double cycle_length_ms(double tempo_bpm, std::int32_t division);

// The plot height of the volume curve in a section body `available_height` high.
float curve_plot_height(float available_height);

// The four detector lane labels of the signal window for the current detector source.
std::array<std::string_view, 4> detector_lane_labels(std::int32_t detector_source);

// Where the signal window's open flag lives: the measured section's body id with
// "duck-signal".
gui::Id signal_window_open_id();

// The first section's contents: delta, the trigger, the source (with the detector level in
// sidechain mode) and the target.
void duck_routing_row(gui::Ui& ui, const plugin::ParamSetter& setter, const DuckParams& params,
                      const std::atomic<double>& detector_level);

// The third section's contents: the signal window's button, the window while open, the note.
void duck_measured_section(gui::Ui& ui, const plugin::ParamSetter& setter, const DuckEditorHandles& handles);

// The signal window's contents: the signal-detail view with the duck's four detector lanes
// and, in sidechain mode, the threshold on them.
void duck_signal_lanes(gui::Ui& ui, const effects::SignalLanes& lanes, const DuckParams& params,
                       const plugin::ParamSetter& setter);

// The panel, top to bottom: header, loudness readout, the sections, the footer.
void duck_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                const DuckEditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const DuckEditorHandles& handles);

}  // namespace brimholt::duck
