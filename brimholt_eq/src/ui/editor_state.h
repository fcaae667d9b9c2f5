// The equaliser editor's own state and the GUI memory its panels share.
//
// EqEditorState is created with the editor (EqPlugin::editor) and handed, locked, to every
// frame of every window the editor opens: the handles of the records shared with the audio
// side, the editor's spectrum analyser, the view settings and the buffers that the panels
// reuse from frame to frame (so a frame allocates nothing once they have grown).
//
// The band gestures' interaction memory lives in the GUI memory of the editor window (gone
// when the window closes, never persisted or stored in presets), under the ids below; read
// and write it only through these accessors, so every panel agrees on the stored types (a
// value of another type would read as absent).
//
// [gui thread] except where a field says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"
#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "brimholt_eq/src/ui/histogram/amplitude_histogram.h"
#include "brimholt_eq/src/ui/histogram/histogram_settings.h"
#include "framework/gui/context.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"

namespace brimholt::eq {

// ---- GUI memory keys (ids are made from the text alone)
inline constexpr std::string_view kSelectedBandsKey = "vteq_selected_bands";     // BandSelection
inline constexpr std::string_view kDraggingBandKey = "vteq_dragging_band";       // optional band index
inline constexpr std::string_view kBoxSelectStartKey = "vteq_box_select_start";  // optional position
inline constexpr std::string_view kHistogramOpenKey = "eq-histogram";            // bool: drawer window open
inline constexpr std::string_view kWaveformsOpenKey = "eq-waveforms";            // bool: drawer window open

gui::Id selected_bands_id();
gui::Id dragging_band_id();
gui::Id box_select_start_id();

// The selection as stored (empty when nothing is stored).
BandSelection read_selected_bands(const gui::Context& ctx);
void store_selected_bands(gui::Context& ctx, BandSelection selection);
// The band under a drag gesture (none when nothing or "no band" is stored).
std::optional<std::size_t> read_dragging_band(const gui::Context& ctx);
// Stores the band, or "no band" (the value a drag stop leaves).
void store_dragging_band(gui::Context& ctx, std::optional<std::size_t> band);
// Where a box selection began (none when nothing or "none" is stored).
std::optional<gui::Vec2> read_box_select_start(const gui::Context& ctx);
void store_box_select_start(gui::Context& ctx, std::optional<gui::Vec2> start);

// ---- values every panel derives the same way
// The right end of the frequency axis: min(0.499 x max(capture rate, 1000), 22000) Hz, so
// 22000 at 44.1 and 48 kHz, 15968 at 32 kHz, 499 below 1 kHz (and for a NaN rate).
float top_frequency_hz(float capture_sample_rate_hz);
// min(active_bands_count, 12): the slots the plot, the list and the menus look at.
std::size_t visible_band_count(const EqParams& params);

// ---- the editor state
// The records shared with the plug-in (each a reference of the editor's own, so closing the
// editor never frees what the audio side uses). The records' own reads are lock-free.
struct EqEditorHandles {
  std::shared_ptr<EqParams> params;
  std::shared_ptr<CaptureBuffer> capture;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<AppliedDynamicOffsets> dynamic_offsets;
  std::shared_ptr<ResponseTelemetry> telemetry;
};

// What the drawers show; defaults when the editor is created, kept while a drawer is closed.
struct EqViewSettings {
  HistogramSettings histogram;
};

// Buffers panels fill and draw within one call and reuse in the next frame. Nothing in them
// survives from one user to the next; they only keep their capacity.
struct EqEditorBuffers {
  std::vector<CaptureFrame> history_frames;      // the waveform drawer's copy of the newest frames
  std::vector<gui::Vec2> polyline;               // points of the polyline being drawn
  std::array<AmplitudeHistogram, 4> histograms;  // the shown channels' histograms, L, R, Mid, Side
};

struct EqEditorState {
  // Builds the analyser for the capture ring's current sample rate.
  explicit EqEditorState(EqEditorHandles shared);

  EqEditorHandles handles;
  SpectrumAnalyzer analyzer;  // updated once per frame by the frame hook, before drawing
  EqViewSettings view;
  EqEditorBuffers buffers;
};

}  // namespace brimholt::eq
