// The signal-detail view of the effects products: an inline section "LIVE AUDIO / ADDED &
// REMOVED" with one ±1 full-scale plot per channel (aligned input, delivered output and
// their difference), a "Signal detail" button that opens and closes a floating window with
// the product's detector and envelope lanes, and, where the product passes a threshold
// parameter, a draggable pair of display-threshold lines in dBFS on every lane plot.
//
// Everything is drawn every frame from the `SignalLanes` record (read without a lock while
// the audio thread writes it: a frame may mix samples from before and after it started) and
// from the parameters. The only state is the window's open flag, a bool in the GUI memory
// under the region's id combined with "signal-detail-window" (missing means closed).
// [gui thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_effects/src/lib/signal_lanes.h"
#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::effects {

// Full scale (±1) lies this fraction of a plot's height above and below its centre.
inline constexpr float kFullScaleFraction = 0.45f;
// Samples are pinned at ±this many full scales (0.495 of the height).
inline constexpr float kSamplePin = 1.1f;

// The screen points of samples [first, end) of one lane's newest 2048, oldest first: point k
// is samples[k], so k = 0 is the oldest sample and k = 2047 the newest;
// x = left + width * k / 2047, y = centre - clamp(s, -1.1, 1.1) * 0.45 * height. A
// non-finite sample (NaN, ±inf) is drawn at the centre: it must not reach the renderer as a
// NaN vertex. Empty when end <= first; `end` is at most 2048 and the number of samples.
std::vector<gui::Vec2> lane_points(std::span<const float> samples, gui::Rect plot, std::size_t first, std::size_t end);

// The tooltip's first line for lanes at `rate_hz`: "Full-rate audio · <2048000 / rate> ms ·
// ±1 = 0 dBFS" with one decimal (a rate of 0 counts as 1 Hz).
std::string lane_span_text(std::uint32_t rate_hz);

// The plot height of each channel block for an inline section of `height_pt` points:
// max((height - 112) * 0.5, 60); a NaN height gives the floor.
float channel_plot_height(float height_pt);

// One group of lanes: a wrapping legend (label i in colour i), a plot well of the full
// available width (at least 1) and `plot_height_pt` that senses hovering only, one 1.5 px
// polyline per lane (`lanes[i]`: its newest 2048 samples oldest first, drawn while i is
// below the label, lane and colour counts, later lanes over earlier ones; no lanes when the
// copy from the audio thread failed) and, with a threshold parameter (dBFS), the display threshold:
// a dragged pair of lines at centre -+ 10^(level / 20) * 0.45 * height with the caption
// "Drag threshold · <level> dBFS". The threshold's drag id is `ui`'s id combined with
// "display-threshold"; edits go through `setter` as begin, set normalised, end.
void lane_group(gui::Ui& ui, std::span<const std::vector<float>> lanes, std::span<const std::string_view> labels,
                std::span<const gui::Color32> colors, const plugin::FloatParam* threshold,
                const plugin::ParamSetter& setter, float plot_height_pt);

// The whole view, laid out top to bottom in `ui` in `height_pt` points: the section title
// with its tooltip and the window button, the two channel blocks, and the detector window
// while it is open (as many detector lanes as labels, at most six). `threshold` may be null
// (no lines, caption or drag area); `setter` is used only for it.
void signal_detail_window(const SignalLanes& lanes, gui::Ui& ui, std::span<const std::string_view> detector_labels,
                          const plugin::FloatParam* threshold, const plugin::ParamSetter& setter, float height_pt);

}  // namespace brimholt::effects
