// Test rigs of the band editing pieces: a parameter set with a recording setter, and a
// headless editor window that draws the response section (or any band widget) every frame
// with the main panel's handling of the gesture memory.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brimholt_core/src/design/theme.h"
#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"
#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "brimholt_eq/src/ui/response_plot.h"
#include "framework/gui/painter.h"
#include "framework/plugin/gui_context.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::eq {

inline constexpr core::Color kTestPrimary = core::Color::from_rgb(90, 174, 255);
inline constexpr core::Color kTestSecondary = core::Color::from_rgb(92, 131, 248);
inline constexpr core::Color kPlotWellFill = core::Color::from_rgb(12, 14, 17);

// The equaliser's parameters and a setter that records every gesture by parameter id.
struct ParamRig {
  EqParams params;
  testing::RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};

  // Makes slot `slot` a band (present, enabled as given) and widens the count to cover it.
  void band(std::size_t slot, int type, float frequency_hz, float gain_db, float q = 1.0f, bool enable = true) {
    BandParams& b = params.bands[slot];
    b.present.set_plain_value(1.0f);
    b.enable.set_plain_value(enable ? 1.0f : 0.0f);
    b.type.set_plain_value(static_cast<float>(type));
    b.freq.set_plain_value(frequency_hz);
    b.gain.set_plain_value(gain_db);
    b.q.set_plain_value(q);
    if (params.active_bands_count.value() < static_cast<int>(slot) + 1)
      params.active_bands_count.set_plain_value(static_cast<float>(slot + 1));
  }
};

// A 1600 x 900 editor window in the equaliser's theme whose frames draw `body` (by default
// the response section over `section`), reading and writing the gesture memory as the main
// panel does.
struct WindowRig : ParamRig {
  std::unique_ptr<CaptureBuffer> capture = std::make_unique<CaptureBuffer>();
  float sample_rate_hz = 48000.0f;
  float top_frequency = 22000.0f;
  SpectrumAnalyzer analyser{48000.0f};
  ResponseTelemetry telemetry;
  BandSelection selection;
  std::array<float, kBandCount> offsets{};
  std::vector<gui::Vec2> polyline;
  gui::Rect section = gui::Rect::from_ltrb(20.0f, 20.0f, 1220.0f, 760.0f);
  float wheel_left = 0.0f;  // the wheel delta left in the input after the body
  std::function<void(gui::Ui&)> body;
  testing::GuiHarness harness{[this](gui::Ui& ui) { frame(ui); },
                              [](gui::Context& ctx) { core::install_theme(ctx, "eq"); }};

  WindowRig() { capture->restart(sample_rate_hz); }

  void frame(gui::Ui& ui) {
    if (body) {
      body(ui);
    } else {
      selection = read_selected_bands(ui.ctx());
      ResponsePlotInputs in{params,
                            setter,
                            selection,
                            kTestPrimary,
                            kTestSecondary,
                            top_frequency,
                            analyser,
                            visible_band_count(params),
                            telemetry,
                            sample_rate_hz,
                            offsets,
                            read_dragging_band(ui.ctx()),
                            read_box_select_start(ui.ctx()),
                            &polyline};
      response_plot(ui, section, in);
      store_selected_bands(ui.ctx(), selection);
    }
    wheel_left = ui.input().wheel_delta().y;
  }

  // Sets the stored selection (what the next frame hands the plot).
  void select(BandSelection s) {
    selection = s;
    store_selected_bands(harness.context(), s);
  }
  BandSelection stored_selection() { return read_selected_bands(harness.context()); }

  // The plot rectangle of the last frame (its plot well).
  gui::Rect plot() const {
    const auto wells = harness.find_shapes(gui::PaintRecord::Kind::Rect, kPlotWellFill);
    return wells.empty() ? gui::Rect() : wells.front().rect;
  }
  PlotGeometry geometry() const { return {plot(), top_frequency}; }
  // Where slot `slot`'s handle is drawn now.
  gui::Vec2 handle(std::size_t slot) const {
    const BandParams& b = params.bands[slot];
    BandSettings s;
    s.frequency = b.freq.value();
    s.gain_db = b.gain.value();
    s.band_type = static_cast<std::uint8_t>(b.type.value());
    return handle_centre(geometry(), s);
  }

  // Pushes `frames` frames of a constant stereo input/output into the capture and lets the
  // analyser take them.
  void capture_frames(std::size_t frames, float in = 0.0f, float out = 0.0f) {
    for (std::size_t i = 0; i < frames; ++i) capture->push(in, in, out, out, 1.0f);
    analyser.update(*capture);
  }
};

}  // namespace brimholt::eq
