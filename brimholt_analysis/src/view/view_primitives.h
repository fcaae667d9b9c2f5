// The drawing primitives every measurement display shares: the framed plot area with its
// grid, thin clipped polylines, the level numbers at a plot's left edge, a min/max waveform
// lane of history frames, a strip of readout cells, and the view's palette. [gui thread]
#pragma once

#include <span>
#include <string>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

namespace palette {
inline constexpr gui::Color32 kMain = gui::Color32::from_rgb(0x90, 0xA3, 0xB8);       // left, first series
inline constexpr gui::Color32 kGreen = gui::Color32::from_rgb(0x96, 0xCA, 0xAB);      // right, RMS, in tune
inline constexpr gui::Color32 kReference = gui::Color32::from_rgb(0x95, 0x4D, 0xFF);  // reference, peaks
inline constexpr gui::Color32 kReferenceRight = gui::Color32::from_rgb(0xB8, 0xA7, 0xE1);
inline constexpr gui::Color32 kGold = gui::Color32::from_rgb(0xF2, 0xC7, 0x6F);  // thresholds, onsets
inline constexpr gui::Color32 kCaption = gui::Color32::from_rgb(0xA0, 0xA0, 0xA0);
inline constexpr gui::Color32 kAxis = gui::Color32::from_rgb(0x60, 0x60, 0x60);
inline constexpr gui::Color32 kGrid = gui::Color32::from_rgb(0x22, 0x25, 0x2C);
inline constexpr gui::Color32 kFieldTrace = gui::Color32::from_rgba_premultiplied(0x3D, 0x45, 0x4E, 0xA6);
inline constexpr gui::Color32 kWhite = gui::Color32::from_rgb(0xFF, 0xFF, 0xFF);
}  // namespace palette

// Monospace 11 px: the text painted into plots.
gui::FontId plot_font();

struct PlotArea {
  gui::Rect inner;  // where the data go
  gui::Response response;
};

// Allocates the full available width x `height` (clicks and drags sensed), paints the plot
// well over it, and the 8 x 4 grid over the inner rectangle: 48 px in from the left, 16 from
// the top, 20 from the right and 28 from the bottom.
PlotArea measurement_plot(gui::Ui& ui, float height);

// One open polyline through `points`, clipped to `rect`; fewer than two points draw nothing.
void draw_trace(gui::Ui& ui, gui::Rect rect, std::span<const gui::Vec2> points, gui::Color32 colour, float width);

// Five numbers down the left of a plot, from `top_value` at its top to `bottom_value` at
// its bottom; two decimals for ranges within [-1, 1], none otherwise.
void level_axis_labels(gui::Ui& ui, gui::Rect rect, float bottom_value, float top_value);

// The min/max waveform of one column (0 left .. 5 extra_b) of `frames`, one chunk of frames
// per pixel column, around `centre_y` with `scale` px per unit (negative: mirrored).
// `points` is the caller's scratch (reused, so drawing allocates only while it grows).
void waveform_lane(gui::Ui& ui, gui::Rect rect, std::span<const WindowFrame> frames, std::size_t column, float centre_y,
                   float scale, gui::Color32 colour, std::vector<gui::Vec2>& points);

struct ReadoutRow {
  std::string caption;
  std::string value;
};

// The rows as 170 x 48 cells left to right, wrapping: the caption small, the value below it
// in monospace 19 px.
void readout_strip(gui::Ui& ui, std::span<const ReadoutRow> rows);

}  // namespace brimholt::analysis
