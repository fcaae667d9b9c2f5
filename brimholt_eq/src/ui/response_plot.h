// The equaliser's response section: the framed section "SPECTRA / STATIC + LIVE RESPONSE"
// with its control row (+ Add Band, Delta, Output), a colour legend and the response plot.
// On one logarithmic frequency axis the plot draws the measured input and audible-output
// spectra, the static response computed from the band parameters, the effective dynamic
// response computed from the coefficients the audio thread really uses, and one numbered
// handle per band. It is also the main band gesture surface: hover readouts, click and
// Ctrl/Command-click selection, handle drags (frequency and gain), box selection on empty
// space, wheel Q, double-click to add a Bell and a right-click menu.
//
// Only measured data is drawn: an analysis that is not valid, or telemetry that cannot be
// read consistently this frame, is reported in words instead of a curve.
//
// [gui thread] Called once per frame by the main panel. Parameters are read through their
// current values (never the smoothers) and written only through the setter, each write one
// complete gesture. The plot keeps no state of its own between frames: the selection, the
// dragging band and the box start are the main panel's (handed in and written back), and
// the context-menu target lives in GUI memory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/color.h"
#include "brimholt_eq/src/dsp/biquad/band_settings.h"
#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"
#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "brimholt_eq/src/widgets/plot_geometry.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

inline constexpr std::string_view kResponseSectionTitle = "SPECTRA / STATIC + LIVE RESPONSE";
inline constexpr float kResponsePlotMinHeight = 220.0f;
inline constexpr std::size_t kResponseTracePoints = 301;

// What the main panel hands the plot each frame. The references must outlive the call.
struct ResponsePlotInputs {
  const EqParams& params;                              // band parameters, `output`, `delta`
  const plugin::ParamSetter& setter;                   // every parameter write
  BandSelection& selection;                            // the selected bands; written
  core::Color primary;                                 // the product's primary colour
  core::Color secondary;                               // the product's secondary colour
  float top_frequency_hz;                              // F, the right end of the frequency axis (at least 499)
  const SpectrumAnalyzer& analyser;                    // read only
  std::size_t visible_bands;                           // min(active_bands_count, 12)
  const ResponseTelemetry& telemetry;                  // source of the effective dynamic response
  float sample_rate_hz;                                // the capture's sample rate
  std::array<float, kBandCount> dynamic_offsets_db{};  // applied offsets copied for this frame
  // The band under a drag gesture; written (and stored under "vteq_dragging_band").
  std::optional<std::size_t> dragging_band;
  // Where a box selection began; written (and stored under "vteq_box_select_start").
  std::optional<gui::Vec2> box_select_start;
  // Scratch points reused from frame to frame (the caller keeps it, so drawing the traces
  // allocates nothing once it has grown); null: a vector of the call's own.
  std::vector<gui::Vec2>* polyline = nullptr;
};

// ---- pieces of the plot, exposed for the main panel and for tests

// The band snapshot: slots 0..min(visible, 12) - 1 from the parameters' current values
// (sections from the slope clamped to 0..2, type at most 5, enabled = present and enable).
struct BandSnapshot {
  std::array<BandSettings, kBandCount> bands{};
  std::size_t count = 0;
};
BandSnapshot band_snapshot(const EqParams& params, std::size_t visible_bands);

// The static response at `frequency_hz`: `output` plus every snapshot band's response.
float static_response_db(const BandSnapshot& snapshot, float output_db, float frequency_hz, float sample_rate_hz);

// The spectrum trace: one point per pixel column i = 0..floor(w) at x = left + i, holding the
// largest value (NaN never wins against a number) of the bins that the column's frequency
// span (f(x - 0.5) .. f(x + 0.5), rounded to bins of `bin_width_hz`) covers, so a narrow peak
// shows at any width; columns whose bins lie beyond the spectrum are skipped. Replaces `out`.
void spectrum_trace(std::span<const float> spectrum_db, float bin_width_hz, const PlotGeometry& geometry,
                    std::vector<gui::Vec2>& out);

// The centre of a band's handle: x(frequency), and y(gain) except for the cut types (0 and
// 4), which are drawn at 0 dB; moved in where the whole handle (ring included) would not lie
// inside the plot.
gui::Vec2 handle_centre(const PlotGeometry& geometry, const BandSettings& band);

// The fill of a handle. Selected: (149, 77, 255) when enabled and soloed, `secondary` when
// enabled, grey when not enabled. Unselected: grey when not enabled, else (149, 77, 255)
// when soloed, else `primary` when hovered, else (220, 220, 230).
core::Color handle_fill(bool selected, bool enabled, bool solo, bool hovered, core::Color primary,
                        core::Color secondary);

// The frequency grid label: the integer below 1000 Hz, else f / 1000 followed by "k".
std::string frequency_grid_label(float frequency_hz);
// The response grid label: the integer with an explicit sign and "dB" ("-24dB", "+0dB").
std::string response_grid_label(int gain_db);

// ---- the section

// The control row: "+ Add Band" (enabled while a slot is vacant; adds a Bell at 1 kHz, 0 dB
// and selects only it), the Delta toggle and the Output drag value (-24..24 dB, 0.1 per
// point, one decimal).
void add_band_row(gui::Ui& ui, const EqParams& params, const plugin::ParamSetter& setter, BandSelection& selection);

// The legend row: "Input spectrum", "Audible output spectrum", "Static response" and
// "Effective dynamic response" in their trace colours.
void response_legend(gui::Ui& ui, core::Color primary, core::Color secondary);

// The whole section in `section` (the framed card; allocates nothing in `ui`'s layout):
// chrome, control row, legend, plot, traces, handles, hover texts and gestures.
void response_plot(gui::Ui& ui, gui::Rect section, ResponsePlotInputs& inputs);

}  // namespace brimholt::eq
