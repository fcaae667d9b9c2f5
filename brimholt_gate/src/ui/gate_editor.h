// The gate's editor: one panel inside the design system's product frame: the
// branded header and loudness readout, four section cards (gate shape knobs, the signal-detail
// lanes with the draggable threshold, timing knobs, detector and monitoring switches) and the
// output footer. Every frame is drawn from the shared records; parameters change only through
// the framework's setter, one begin / set / end gesture per change.
// [gui thread]
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_gate/src/lib/gate_params.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::gate {

inline constexpr float kMainSectionHeight = 740.0f;  // the tallest the panel's area grows

inline constexpr std::string_view kShapeTitle = "GATE SHAPE";
inline constexpr std::string_view kTimingTitle = "OPEN / HOLD / CLOSE";
inline constexpr std::string_view kDetectorTitle = "DETECTOR / MONITOR";
inline constexpr std::string_view kDetectorNote = "Stereo-linked detector \u00b7 drag amber guides for Threshold";
inline constexpr std::string_view kDetectorHoverText =
    "Ratio controls expansion below Threshold; Range bounds attenuation. Attack opens, Hold prevents chatter, "
    "Release closes. External requires a DAW-routed sidechain; without one the detector follows the main input. "
    "Bypass returns dry; Delta auditions processing change.";
// The detector lanes the signal-detail window shows (lanes 4 and 5 stay hidden).
inline constexpr std::array<std::string_view, 4> kDetectorLaneLabels = {
    "Main input L", "Delivered output L", "Linked detector peak \u00b7 linear", "Gate gain \u00b7 linear"};

// Knob diameters of the sections: small knobs grow until their names show whole where their
// section is tall enough, and every knob shrinks where its section is too narrow or too low.
inline constexpr float kShapeKnobDiameter = 160.0f;
inline constexpr float kShapeSecondRowDiameter = 120.0f;
inline constexpr float kTimingKnobDiameter = 64.0f;

// The records the editor shares with the plug-in (each a reference of the editor's own, so
// closing the editor never frees what the audio side uses).
struct GateEditorHandles {
  std::shared_ptr<GateParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<effects::SignalLanes> lanes;
};

// The sections of the panel's area R: A gate shape, B signal lanes (no title), C timing,
// D detector and monitor, and the footer, as fractions of R.
struct GatePanelLayout {
  gui::Rect shape;
  gui::Rect signal;
  gui::Rect timing;
  gui::Rect detector;
  gui::Rect footer;
};
GatePanelLayout gate_panel_layout(gui::Rect area);

// The diameter of `count` knobs of `nominal` diameter side by side in `width`: the nominal
// one where they fit, else as large as fits (never below the knob's own smallest width).
float fitted_knob_diameter(float nominal, int count, float width, float spacing);

// Where the signal-detail window's open flag lives: the untitled signal section's id with
// "signal-detail-window".
gui::Id signal_detail_open_id();

// The panel, top to bottom: header, loudness readout, the sections, the footer.
void gate_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                     const GateEditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const GateEditorHandles& handles);

}  // namespace brimholt::gate
