// The static EQ's editors: the response plot with four draggable nodes under a header row
// (EQ switch, "Flat"), and the node settings of the Advanced window (node selector, the
// selected node's switch and numeric fields). Both show what the EQ is set to, not a
// measured response, and change parameters only through the setter as host gestures.
//
// [gui thread] eq_curve_editor, eq_band_settings. The axes, the response curve and the
// node pick are pure functions ([any thread]).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"
#include "brimholt_distortion/src/lib/distortion_params.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::distortion {

inline constexpr std::string_view kEqHeaderLabel = "EQ \u00b7 target response";
inline constexpr std::string_view kFlatText = "Flat";
inline constexpr std::string_view kFlatHoverText = "Reset all four gains to 0 dB; frequencies and Q stay unchanged.";
inline constexpr std::string_view kEqPlotHoverText =
    "Drag a node: frequency and gain. Double-click: zero that gain. Advanced opens every band's Q, enable and "
    "numeric controls. Actual static EQ target, \u00b112 dB view (larger summed responses clip at graph bounds), not "
    "a nonlinear distortion frequency response; audio changes smooth over 20 ms.";
inline constexpr std::size_t kEqCurvePoints = 181;
inline constexpr float kEqViewRangeDb = 12.0f;
inline constexpr float kEqLowestHz = 10.0f;

// The EQ editors' part of the editor's view state: the node being dragged, if any, and the
// selected node (0..3), which the plot draws larger and the Advanced window edits.
struct EqEditorState {
  std::optional<std::size_t> drag;
  std::size_t selected = 0;
};

// Buffers the plot reuses from frame to frame.
struct EqCurveStorage {
  gui::Mesh fill;
};

// The top of the frequency axis: 0.49 times the rate, limited to [20, 22000] Hz.
float eq_f_max(float sample_rate_hz) noexcept;

// The plot area (the plot rectangle less 30 px left and right, 20 px top and bottom) with a
// logarithmic frequency axis from 10 Hz to f_max and a linear ±12 dB gain axis.
struct EqPlotAxes {
  gui::Rect area;
  float f_max = 20000.0f;

  float x_of(float hz) const noexcept;
  float y_of(float db) const noexcept;
  // The frequency at x (pinned to 10 Hz .. f_max) and the gain at y (pinned to ±12 dB).
  float frequency_at(float x) const noexcept;
  float gain_at(float y) const noexcept;
};
EqPlotAxes eq_plot_axes(gui::Rect plot, float f_max) noexcept;

// One node's level in dB at `hz` from its coefficients; none when the squared magnitudes'
// numerator or denominator is not above 0.
std::optional<double> eq_node_level_db(const core::BiquadDesign& c, double hz, double sample_rate_hz) noexcept;

// The curve: point i of 181 at x = left + width * i / 180, at the frequency of that x; its
// level is the sum over the enabled nodes whose gain is not 0 (0 dB with the EQ off), drawn
// at y of that level limited to ±12 dB.
std::array<gui::Vec2, kEqCurvePoints> eq_response_points(const EqPlotAxes& axes, float sample_rate_hz, bool eq_on,
                                                         std::span<const EqNodeSettings, kEqNodeCount> nodes);

// The node nearest to p (smallest squared distance; the lower index on a tie).
std::size_t nearest_eq_node(std::span<const gui::Vec2, kEqNodeCount> positions, gui::Vec2 p) noexcept;

// The grid's frequency labels: "20", "100", "1k", "10k", "20k".
std::string eq_frequency_label(float hz);

// The nodes as the parameters stand (unsmoothed).
std::array<EqNodeSettings, kEqNodeCount> eq_node_settings(const DistortionParams& params);

// Header row and plot (available width by `plot_height`); returns the plot's response.
gui::Response eq_curve_editor(gui::Ui& ui, EqEditorState& state, EqCurveStorage& storage,
                              const plugin::ParamSetter& setter, const DistortionParams& params, float sample_rate_hz,
                              float plot_height);

// The node selector row and the selected node's control row.
void eq_band_settings(gui::Ui& ui, EqEditorState& state, const plugin::ParamSetter& setter,
                      const DistortionParams& params, float sample_rate_hz);

}  // namespace brimholt::distortion
