// The static EQ's editors.
#include "brimholt_distortion/src/ui/equalizer/eq_curve_editor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_distortion/src/widgets/param_drag_field.h"
#include "brimholt_distortion/src/widgets/param_gesture.h"
#include "framework/gui/widgets.h"

namespace brimholt::distortion {

namespace {

// The margins hold the axis labels: gains along the left edge, frequencies along the bottom.
constexpr float kAreaInsetX = 30.0f;
constexpr float kAreaInsetY = 20.0f;
constexpr std::array<float, 5> kFrequencyLines = {20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f};
constexpr std::array<float, 3> kGainLines = {-12.0f, 0.0f, 12.0f};
constexpr gui::Color32 kNodeCore = core::palette::kWindowFill;
constexpr gui::Color32 kIdleNode = core::palette::kMutedText;

// Sends nothing when the switch is already on, so grabbing an active node adds no needless switch
// change for the host.
void set_switch_on(const plugin::ParamSetter& setter, const plugin::BoolParam& param) {
  if (!param.value()) set_in_gesture(setter, param, 1.0f);
}

}  // namespace

// At 44100 Hz this gives 21609 Hz; at 48000 Hz the product is 23520 and the cap of 22000 applies.
// The floor of 20 keeps the axis top above its 10 Hz start, so the logarithm that the axes divide
// by stays positive.
float eq_f_max(float sample_rate_hz) noexcept { return clamp_loose(0.49f * sample_rate_hz, 20.0f, 22000.0f); }

// Equal frequency ratios take equal widths. With f_max at 22000, 1000 Hz lies at ln(100) /
// ln(2200), about 60% of the width. Nothing is limited here: hz must be above 0, and callers clamp
// it if the point has to stay inside the area.
float EqPlotAxes::x_of(float hz) const noexcept {
  return area.left() + area.width() * std::log(hz / kEqLowestHz) / std::log(f_max / kEqLowestHz);
}
// Screen y grows downwards, hence the minus: +12 dB is the top edge, 0 the centre, and +6 dB a
// quarter of the height below the top.
float EqPlotAxes::y_of(float db) const noexcept {
  return area.center().y - (db / kEqViewRangeDb) * area.height() / 2.0f;
}
// Inverse of x_of. The position is limited before the exponential, so a pointer dragged past
// either side yields the end frequency.
float EqPlotAxes::frequency_at(float x) const noexcept {
  const float t = clamp_loose((x - area.left()) / area.width(), 0.0f, 1.0f);
  return kEqLowestHz * std::exp(t * std::log(f_max / kEqLowestHz));
}
float EqPlotAxes::gain_at(float y) const noexcept {
  return clamp_loose((area.center().y - y) / (area.height() / 2.0f) * kEqViewRangeDb, -kEqViewRangeDb, kEqViewRangeDb);
}

EqPlotAxes eq_plot_axes(gui::Rect plot, float f_max) noexcept {
  return {plot.shrink2({kAreaInsetX, kAreaInsetY}), f_max};
}

// Evaluates the squared magnitude as a polynomial in phi = sin²(pi * hz / rate), with the leading
// denominator coefficient taken as 1. At 0 Hz phi is 0 and only the squared coefficient sums
// remain; at half the rate phi is 1 and the numerator reduces to (b0 - b1 + b2)². The arithmetic
// is in double because the terms can nearly cancel at low frequencies.
std::optional<double> eq_node_level_db(const core::BiquadDesign& c, double hz, double sample_rate_hz) noexcept {
  const double s = std::sin(std::numbers::pi * hz / sample_rate_hz);
  const double phi = s * s;
  const auto d64 = [](float v) { return static_cast<double>(v); };
  const double b0 = d64(c.b0), b1 = d64(c.b1), b2 = d64(c.b2), a1 = d64(c.a1), a2 = d64(c.a2);
  const double n =
      (b0 + b1 + b2) * (b0 + b1 + b2) - 4.0 * (b0 * b1 + 4.0 * b0 * b2 + b1 * b2) * phi + 16.0 * b0 * b2 * phi * phi;
  const double d = (1.0 + a1 + a2) * (1.0 + a1 + a2) - 4.0 * (a1 + 4.0 * a2 + a1 * a2) * phi + 16.0 * a2 * phi * phi;
  // Written as negated comparisons so that NaN is refused as well, before the logarithm.
  if (!(n > 0.0) || !(d > 0.0)) return std::nullopt;
  // The factor is 10, not 20, because n / d is already a squared magnitude: a ratio of 100 is 20
  // dB.
  return 10.0 * std::log10(n / d);
}

std::array<gui::Vec2, kEqCurvePoints> eq_response_points(const EqPlotAxes& axes, float sample_rate_hz, bool eq_on,
                                                         std::span<const EqNodeSettings, kEqNodeCount> nodes) {
  std::array<core::BiquadDesign, kEqNodeCount> designs{};
  std::array<bool, kEqNodeCount> audible{};
  for (std::size_t k = 0; k < kEqNodeCount; ++k) {
    // Coefficients are designed once per node here, then evaluated at every curve point below.
    audible[k] = eq_on && nodes[k].enabled && nodes[k].gain != 0.0f;
    if (audible[k])
      designs[k] = core::biquad_design(kEqNodeShapes[k], nodes[k].freq, nodes[k].gain, nodes[k].q, sample_rate_hz);
  }
  std::array<gui::Vec2, kEqCurvePoints> points{};
  const gui::Rect& a = axes.area;
  for (std::size_t i = 0; i < kEqCurvePoints; ++i) {
    const float x = a.left() + a.width() * static_cast<float>(i) / static_cast<float>(kEqCurvePoints - 1);
    // Uses the same axis mapping as the node positions, which keeps the curve and the handles
    // aligned.
    const double hz = static_cast<double>(axes.frequency_at(x));
    double level = 0.0;
    for (std::size_t k = 0; k < kEqNodeCount; ++k) {
      if (!audible[k]) continue;
      // Filters in series multiply their magnitudes, so their decibels add. A node that yields no
      // level at this frequency adds nothing.
      if (const std::optional<double> db = eq_node_level_db(designs[k], hz, static_cast<double>(sample_rate_hz)))
        level += *db;
    }
    // The limit applies to the sum, not to each node: +15 and -6 dB show as +9, while +9 and +6 dB
    // show as +12.
    const float shown = clamp_loose(static_cast<float>(level), -kEqViewRangeDb, kEqViewRangeDb);
    points[i] = {x, axes.y_of(shown)};
  }
  return points;
}

// There is no maximum distance, so a press anywhere in the plot picks some node. Squared distances
// give the same order without a square root.
std::size_t nearest_eq_node(std::span<const gui::Vec2, kEqNodeCount> positions, gui::Vec2 p) noexcept {
  std::size_t best = 0;
  float best_d = (positions[0] - p).length_sq();
  for (std::size_t k = 1; k < kEqNodeCount; ++k) {
    const float d = (positions[k] - p).length_sq();
    if (d < best_d) best = k, best_d = d;
  }
  return best;
}

// From 1000 Hz up, the shortest decimal form is used, so 1000 gives "1k" and 1500 gives "1.5k".
std::string eq_frequency_label(float hz) {
  if (hz < 1000.0f) return fmt::format("{:.0f}", hz);
  return fmt::format("{}k", hz / 1000.0f);
}

std::array<EqNodeSettings, kEqNodeCount> eq_node_settings(const DistortionParams& params) {
  std::array<EqNodeSettings, kEqNodeCount> nodes{};
  for (std::size_t k = 0; k < kEqNodeCount; ++k) {
    const EqNodeParams& n = params.eq_nodes[k];
    // Filled by position: the order frequency, gain, Q, enable must match the field order of
    // EqNodeSettings.
    nodes[k] = {n.freq.value(), n.gain.value(), n.q.value(), n.enable.value()};
  }
  return nodes;
}

gui::Response eq_curve_editor(gui::Ui& ui, EqEditorState& state, EqCurveStorage& storage,
                              const plugin::ParamSetter& setter, const DistortionParams& params, float sample_rate_hz,
                              float plot_height) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;

  // Header row.
  ui.horizontal([&](gui::Ui& row) {
    core::toggle_button(row, setter, params.eq, accent);
    row.label(kEqHeaderLabel);
    if (row.button(kFlatText).on_hover_text(kFlatHoverText).clicked()) {
      // Each gain gets a gesture of its own.
      for (const EqNodeParams& node : params.eq_nodes) set_in_gesture(setter, node.gain, 0.0f);
    }
  });

  // Plot layout.
  const float f_max = eq_f_max(sample_rate_hz);
  auto [rect, response] =
      ui.allocate_exact_size({ui.available_width(), std::fmax(plot_height, 0.0f)}, gui::Sense::click_and_drag());
  const EqPlotAxes axes = eq_plot_axes(rect, f_max);
  std::array<gui::Vec2, kEqNodeCount> positions{};
  for (std::size_t k = 0; k < kEqNodeCount; ++k) {
    const EqNodeParams& n = params.eq_nodes[k];
    // A low sample rate can put the axis top below a stored frequency. At 32000 Hz f_max is 15680,
    // so a node set to 18000 Hz is drawn at the right edge while its parameter keeps its value.
    positions[k] = {axes.x_of(clamp_loose(n.freq.value(), kEqLowestHz, f_max)), axes.y_of(n.gain.value())};
  }

  // Interaction, before anything is drawn.
  // A drag picks the node nearest to where its press began (the pointer has moved past the
  // drag threshold by the time the drag starts).
  const std::optional<gui::Vec2> pointer = response.interact_pointer_pos();
  const std::optional<gui::Vec2> pick =
      response.drag_started() && response.press_origin() ? response.press_origin() : pointer;
  // The selection must be settled before the drag block below, which takes its node from it.
  if ((response.clicked() || response.drag_started()) && pick) state.selected = nearest_eq_node(positions, *pick);
  if (response.drag_started()) {
    // The node is fixed for the whole drag, so passing close to another node does not switch
    // targets. Both gestures opened here stay open until the drag stops, and grabbing a node also
    // turns on the EQ and that node.
    state.drag = state.selected;
    const EqNodeParams& n = params.eq_nodes[state.selected];
    setter.begin_set_parameter(n.freq);
    setter.begin_set_parameter(n.gain);
    set_switch_on(setter, params.eq);
    set_switch_on(setter, n.enable);
  }
  // The node follows the absolute pointer position, and both conversions limit it to the axes.
  // Requiring state.drag keeps these writes between the begin and end calls.
  if (response.dragged() && pointer && state.drag) {
    const EqNodeParams& n = params.eq_nodes[*state.drag];
    setter.set_parameter(n.freq, axes.frequency_at(pointer->x));
    setter.set_parameter(n.gain, axes.gain_at(pointer->y));
  }
  // Closes the gestures on the dragged node rather than the selected one, since the band selector
  // can change the selection in the meantime. Each begin must meet its end on the same parameter.
  if (response.drag_stopped() && state.drag) {
    const EqNodeParams& n = params.eq_nodes[*state.drag];
    setter.end_set_parameter(n.freq);
    setter.end_set_parameter(n.gain);
    state.drag.reset();
  }
  if (response.double_clicked()) set_in_gesture(setter, params.eq_nodes[state.selected].gain, 0.0f);

  // Only drawing is skipped. The input handling above has to run even when the plot is out of
  // view, or a drag could leave its gestures open.
  if (!ui.is_rect_visible(rect)) return response;

  // Drawing.
  gui::Painter painter = ui.painter_at(rect);
  core::plot_grid(painter, rect);
  const gui::Rect& area = axes.area;
  const gui::FontId label_font = gui::FontId::monospace(12.0f);
  for (const float hz : kFrequencyLines) {
    if (hz > f_max) continue;
    const float x = axes.x_of(hz);
    painter.line_segment({x, area.top()}, {x, area.bottom()}, {1.0f, core::palette::kGridLine});
    painter.text({x, rect.bottom() - 2.0f}, gui::Align2::center_bottom(), eq_frequency_label(hz), label_font,
                 core::palette::kMutedText);
  }
  for (const float db : kGainLines) {
    const float y = axes.y_of(db);
    painter.line_segment({area.left(), y}, {area.right(), y}, {1.0f, core::palette::kGridLine});
    painter.text({rect.left() + 2.0f, y}, gui::Align2::left_center(), fmt::format("{:+.0f}", db), label_font,
                 core::palette::kMutedText);
  }

  const std::array<EqNodeSettings, kEqNodeCount> nodes = eq_node_settings(params);
  const bool eq_on = params.eq.value();
  const std::array<gui::Vec2, kEqCurvePoints> curve = eq_response_points(axes, sample_rate_hz, eq_on, nodes);
  gui::Mesh& fill = storage.fill;
  // Vertices and indices are emptied together, because the indices count from the first vertex of
  // the current frame.
  fill.vertices.clear();
  fill.indices.clear();
  const gui::Color32 fill_top = accent.scaled(0.22f);
  const gui::Color32 fill_bottom = accent.scaled(0.015f);
  // Every point adds a vertex on the curve and one on the bottom edge, numbered 2i and 2i + 1.
  // Each point after the first closes a strip with two triangles: for i = 1 they are 0, 1, 2 and
  // 1, 3, 2.
  for (std::size_t i = 0; i < kEqCurvePoints; ++i) {
    const std::uint32_t on_curve = fill.add_vertex(curve[i], fill_top);
    fill.add_vertex({curve[i].x, area.bottom()}, fill_bottom);
    if (i > 0) {
      fill.add_triangle(on_curve - 2, on_curve - 1, on_curve);
      fill.add_triangle(on_curve - 1, on_curve + 1, on_curve);
    }
  }
  painter.mesh(fill);
  // Widest and faintest first, so the narrow full-colour line ends up on top of its own glow.
  painter.line(curve, {8.0f, accent.scaled(0.07f)});
  painter.line(curve, {4.0f, accent.scaled(0.18f)});
  painter.line(curve, {2.0f, accent});

  for (std::size_t k = 0; k < kEqNodeCount; ++k) {
    // Turning off the whole EQ greys every node, even those whose own switch is on.
    const gui::Color32 color = eq_on && nodes[k].enabled ? accent : kIdleNode;
    const bool selected = k == state.selected;
    const float inner = selected ? 6.0f : 4.5f;
    painter.circle_filled(positions[k], selected ? 12.0f : 10.0f, color.scaled(0.1f));
    painter.circle_filled(positions[k], inner, kNodeCore);
    painter.circle_stroke(positions[k], inner, {1.8f, color});
  }
  response.on_hover_text(kEqPlotHoverText);
  return response;
}

void eq_band_settings(gui::Ui& ui, EqEditorState& state, const plugin::ParamSetter& setter,
                      const DistortionParams& params, float sample_rate_hz) {
  ui.horizontal([&](gui::Ui& row) {
    for (std::size_t k = 0; k < kEqNodeCount; ++k) {
      if (row.selectable_label(k == state.selected, kEqNodeNames[k]).clicked()) state.selected = k;
    }
  });
  // The selector row runs first, so a click shows the new node's fields in the same frame. The
  // limit keeps the array index valid whatever the shared state holds.
  const EqNodeParams& node = params.eq_nodes[std::min(state.selected, kEqNodeCount - 1)];
  const float f_max = eq_f_max(sample_rate_hz);
  ui.horizontal([&](gui::Ui& row) {
    core::toggle_button(row, setter, node.enable, row.visuals().selection.stroke.color);
    // The upper limit is the plot's own f_max, so typed and dragged frequencies share one range.
    param_drag_field(row, setter, node.freq, kEqLowestHz, f_max, 5.0f, " Hz");
    param_drag_field(row, setter, node.gain, -kEqViewRangeDb, kEqViewRangeDb, 0.1f, " dB");
    row.label("Q");
    param_drag_field(row, setter, node.q, 0.2f, 5.0f, 0.01f, "");
  });
}

}  // namespace brimholt::distortion
