// The body of the tremolo's editor, run once per frame inside the product frame: the editor
// header with its loudness readout, four titled sections in a two-by-two grid and the output
// footer.
//
// Layout, as fractions of the panel rectangle that allocate_plot_rect gives (740 high when
// there is room, at least 100), width W and height H:
//   "RHYTHM / MOVEMENT"       0 .. 0.32 W,    0 .. 0.64 H   Rate and Depth, Delta and Sync
//   "SIGNAL / CHANGE"         0.33 .. 1 W,    0 .. 0.64 H   the waveform monitor
//   "BEAT DIVISION / SHAPE"   0 .. 0.63 W,    0.66 .. 0.92 H
//   "STEREO / OUTPUT"         0.64 .. 1 W,    0.66 .. 0.92 H
//   footer                    0 .. 1 W,       0.94 .. 1 H
// [gui thread] Parameters change only through the setter, one gesture per change.
#pragma once

#include <array>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_pulse/src/lib/pulse_params.h"
#include "brimholt_pulse/src/ui/pulse_editor_state.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::pulse {

inline constexpr float kPanelHeight = 740.0f;
inline constexpr float kRhythmKnobDiameter = 176.0f;
inline constexpr float kStereoKnobDiameter = 76.0f;
inline constexpr float kSyncRowGap = 30.0f;

inline constexpr std::string_view kRhythmTitle = "RHYTHM / MOVEMENT";
inline constexpr std::string_view kSignalTitle = "SIGNAL / CHANGE";
inline constexpr std::string_view kDivisionTitle = "BEAT DIVISION / SHAPE";
inline constexpr std::string_view kStereoTitle = "STEREO / OUTPUT";
inline constexpr std::string_view kSyncHoverText =
    "Host tempo / beat sync while playing; 120 BPM fallback. With Sync off, Rate sets Hz.";
inline constexpr std::string_view kStereoPhaseHoverText = "Right-channel phase offset in degrees.";
inline constexpr core::Color kDeltaColor = core::palette::kAlert;  // 0xff7092fb

// The editor's labels of the BeatDivision and LfoShape values, index order.
inline constexpr std::array<std::string_view, 7> kDivisionLabels{"1/1", "1/2", "1/4", "1/8", "1/16", "1/8D", "1/8T"};
inline constexpr std::array<std::string_view, 3> kShapeLabels{"Sine", "Triangle", "Square"};

struct PulsePanelLayout {
  gui::Rect rhythm;
  gui::Rect signal;
  gui::Rect division;
  gui::Rect stereo;
  gui::Rect footer;
};
PulsePanelLayout pulse_panel_layout(gui::Rect panel);

// The button each selector shows selected: the division's index (a value outside 1 .. 6
// selects "1/1"), the shape's index (anything but 1 or 2 selects "Sine").
int selected_division(int value);
int selected_shape(int value);

// The Rate and Depth knobs' diameter: 176, or as much as lets both fit side by side in a
// narrower section (never below the knob's smallest diameter).
float rhythm_knob_diameter(float available_width, float item_spacing);

// Section contents, each drawn into the calling UI. The Rate knob is drawn inactive and takes
// no input while `sync_on` (read once per frame).
void rate_knob(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params, core::Color primary,
               bool sync_on, float diameter);
void rhythm_knobs(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params, core::Color primary);
void sync_row(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params, core::Color primary);
void division_selector(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params);
void shape_selector(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params);
void stereo_output_knobs(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params,
                         core::Color secondary);

// The sections' two colours: the accent (the UI's selection stroke colour) and the editor
// memory's secondary colour, the accent again when none is stored.
struct SectionColors {
  core::Color accent;
  core::Color second;
};
SectionColors section_colors(const gui::Ui& ui);

// The whole panel for the tremolo's registry record and product id; returns where its parts
// went.
PulsePanelLayout pulse_panel(gui::Ui& ui, const core::ProductInfo& info, std::string_view product_id,
                             const plugin::ParamSetter& setter, PulseEditorState& state);

}  // namespace brimholt::pulse
