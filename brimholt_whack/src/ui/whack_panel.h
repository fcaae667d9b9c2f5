// The body of the transient shaper's editor, run once per frame inside the product frame: the
// editor header with its loudness readout, four titled sections and the output footer.
//
// Layout, as fractions of the panel rectangle that allocate_plot_rect gives (740 high when
// there is room, at least 100), width W and height H:
//   "ATTACK / SUSTAIN"     0 .. 0.32 W,    0 .. 0.64 H      Attack and Sustain, Delta Listen
//   "SIGNAL / CHANGE"      0.33 .. 1 W,    0 .. 0.64 H      the waveform monitor
//   "ENVELOPE / SHAPE"     0 .. 0.54 W,    0.66 .. 0.92 H   durations and the two shapes
//   "DETECTION / FINISH"   0.55 .. 1 W,    0.66 .. 0.92 H   Sensitivity, Mix, Output, Guard
//   footer                 0 .. 1 W,       0.94 .. 1 H
// [gui thread] Parameters change only through the setter, one gesture per change.
#pragma once

#include <array>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_whack/src/lib/whack_params.h"
#include "brimholt_whack/src/ui/whack_editor_state.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::whack {

inline constexpr float kPanelHeight = 740.0f;
inline constexpr float kAmountKnobDiameter = 174.0f;
inline constexpr float kDetailKnobDiameter = 68.0f;
inline constexpr float kDeltaRowGap = 20.0f;

inline constexpr std::string_view kAttackSustainTitle = "ATTACK / SUSTAIN";
inline constexpr std::string_view kSignalTitle = "SIGNAL / CHANGE";
inline constexpr std::string_view kEnvelopeTitle = "ENVELOPE / SHAPE";
inline constexpr std::string_view kDetectionTitle = "DETECTION / FINISH";
inline constexpr std::string_view kDeltaHoverText =
    "Audition only the transient change, including Mix and Output. Bypass returns input.";
inline constexpr std::string_view kGuardHoverText =
    "Guard shapes wet peaks before Mix/Output. Mix above 100% exaggerates the difference and can exceed the wet "
    "Guard ceiling.";
inline constexpr core::Color kDeltaColor = core::palette::kAlert;  // 0xff7092fb

// The editor's names of the three choices, value order.
inline constexpr std::array<std::string_view, 3> kAttackShapeLabels{"Pinpoint", "Medium", "Smooth"};
inline constexpr std::array<std::string_view, 3> kSustainShapeLabels{"Fast", "Medium", "Slow"};
inline constexpr std::array<std::string_view, 3> kGuardLabels{"Off", "Clip", "Limit"};

struct WhackPanelLayout {
  gui::Rect attack_sustain;
  gui::Rect signal;
  gui::Rect envelope;
  gui::Rect detection;
  gui::Rect footer;
};
WhackPanelLayout whack_panel_layout(gui::Rect panel);

// The Attack and Sustain knobs' diameter: 174, or as much as lets both fit side by side in a
// narrower section (never below the knob's smallest diameter).
float amount_knob_diameter(float available_width, float item_spacing);

// One wrapping row: the parameter's display name, then one selectable button per label,
// selected when the parameter's value is its index (a value outside the labels selects
// none). A click on button k sets the value k as one gesture, also when it is selected.
void choice_row(gui::Ui& ui, const plugin::IntParam& param, const std::array<std::string_view, 3>& labels,
                const plugin::ParamSetter& setter);
// Attack Shape, then Sustain Shape.
void shape_choice_rows(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params);
// Guard Mode in a top-down group whose hover shows what the guard does.
gui::Response guard_choice_row(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params);

// Section contents, each drawn into the calling UI.
void attack_sustain_knobs(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params,
                          core::Color primary);
gui::Response delta_toggle(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params);
void envelope_shape_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params,
                             core::Color secondary);
void detection_finish_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params,
                               core::Color secondary);

// The whole panel for the shaper's registry record and product id; returns where its parts
// went.
WhackPanelLayout whack_editor_panel(gui::Ui& ui, const core::ProductInfo& info, std::string_view product_id,
                                    const plugin::ParamSetter& setter, WhackEditorState& state);

}  // namespace brimholt::whack
