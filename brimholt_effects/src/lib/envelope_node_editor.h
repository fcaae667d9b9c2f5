// The envelope node editor: the five-node envelope drawn from the product's parameters on
// a plot well, edited by dragging nodes. Interior nodes follow the pointer in time and level,
// the first and last nodes in level only. Every dragged frame sends one complete gesture
// (begin, set normalised, end) per parameter it touches, so hosts record the drag as
// automation. The parameters are the only state apart from the index of the dragged node,
// which sits in the GUI memory under the plot's id combined with "node" while a drag lasts.
// [gui thread]
#pragma once

#include <array>

#include "brimholt_effects/src/lib/node_envelope.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::effects {

// The parameters of one envelope: five node levels sharing one value range (first to last)
// and the three raw interior times t1, t2, t3 (normalised 0..1 of the envelope). Owned by
// the product's parameter set, which outlives the editor.
struct EnvelopeParams {
  std::array<const plugin::FloatParam*, kNodeCount> levels{};
  std::array<const plugin::FloatParam*, 3> times{};
};

// The level axis of the plot: the plain values at normalised 0 and 1 of the first level's
// range.
struct LevelAxis {
  float min = 0.0f;
  float max = 1.0f;
};

// Screen points of the five nodes on `plot`: x = left + T_i * width, y = bottom - n_i *
// height with n_i = ln(v_i / min) / ln(max / min) when exponential, else (v_i - min) /
// (max - min), not clamped.
std::array<gui::Vec2, kNodeCount> node_points(gui::Rect plot, const NodeValues& levels, const NodeTimes& times,
                                              LevelAxis axis, bool exponential);

// The node a drag starting at `pointer` takes: the nearest by squared screen distance, the
// lower index on a tie (a NaN distance loses to every number).
int nearest_node(const std::array<gui::Vec2, kNodeCount>& points, gui::Vec2 pointer);

// The widget: a plot of the full available width and `height_pt` points that senses
// dragging, the envelope polyline in the accent colour, the nodes with their level texts and
// a caption below ("0 — <duration_ms> ms · ..."). `exponential` makes the level axis
// logarithmic and the envelope geometric (levels must then be positive).
void envelope_node_editor(gui::Ui& ui, const plugin::ParamSetter& setter, const EnvelopeParams& params,
                          bool exponential, float duration_ms, float height_pt);

}  // namespace brimholt::effects
