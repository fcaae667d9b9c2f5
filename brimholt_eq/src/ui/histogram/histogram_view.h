// The amplitude histogram drawer: controls for source, channels, count scale and bin count,
// and a plot of how the samples of the analyser's latest capture window are distributed
// between -1 and +1 full scale, with a per-bin tooltip and the out-of-range counts below.
// Only measured data is drawn: before the analyser holds captured frames, or in a frame
// whose capture read failed, the plot says "Waiting for captured samples".
// [gui thread] Per frame it recounts into the histograms it is given (no allocation once
// their bins exist); text labels are formatted per frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"
#include "brimholt_eq/src/ui/histogram/amplitude_histogram.h"
#include "brimholt_eq/src/ui/histogram/histogram_settings.h"
#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::eq {

inline constexpr std::string_view kHistogramWaitingText = "Waiting for captured samples";
inline constexpr std::string_view kHistogramWindowHoverText =
    "Rectangular capture window, no weighting or FFT. Counts are per channel, never frequency occupancy. "
    "Out-of-range samples are reported separately, not folded into edge bins. Log count uses ln(1+count), "
    "preserving empty bins.";
inline constexpr float kHistogramPlotHeight = 150.0f;

// "L", "R", "Mid", "Side".
std::string_view histogram_channel_label(std::uint8_t channel);
// L (144, 163, 184), R (149, 77, 255), Mid (251, 146, 112), Side the accent.
gui::Color32 histogram_channel_color(std::uint8_t channel, gui::Color32 accent);

// "Latest {captured / rate, 3 decimals} s · {captured} real samples/channel · signed FS · ..."
std::string histogram_window_text(std::uint64_t captured, float sample_rate_hz);
// The tooltip line of one bin: "L: [-1.000000, -0.968750) FS · 12 samples · 0.073%" (the
// last bin closes with "]").
std::string histogram_bin_text(const AmplitudeHistogram& h, std::uint64_t bin);
// "L: <−1 0 · >+1 3 · nonfinite 1".
std::string histogram_out_of_range_text(const AmplitudeHistogram& h);

// The largest bin count of the histograms, at least 1.
std::uint64_t histogram_peak(std::span<const AmplitudeHistogram> shown);
// The bin under x within the inner rect: floor((x - left) / width * bins), at most bins - 1.
std::uint64_t histogram_bin_at(float x, gui::Rect inner, std::uint64_t bins);
// The step outline of one histogram: two points per bin at the bin's edges, at the height
// count / peak (linear) or ln(1 + count) / ln(1 + peak) (log) of the inner rect.
void histogram_step_points(const AmplitudeHistogram& h, std::uint64_t peak, std::uint8_t count_scale, gui::Rect inner,
                           std::vector<gui::Vec2>& out);

// The drawer content. `histograms` and `points` are the editor's reusable buffers.
void histogram_view(gui::Ui& ui, const SpectrumAnalyzer& analyzer, HistogramSettings& settings,
                    std::array<AmplitudeHistogram, 4>& histograms, std::vector<gui::Vec2>& points);

}  // namespace brimholt::eq
