/*
 * Turns two captured sample rings into level curves and draws them between a legend and a caption.
 * For each series the samples are unrolled oldest first, windowed into the workspace's block and
 * run through a bank of resonators that fills that series' row of levels_db. The view then maps
 * each row to screen points. Both series share the one block and the one points array, so a series
 * must be finished with either buffer before the next one overwrites it.
 */
#include "brimholt_effects/src/lib/harmonic_spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "brimholt_core/src/design/plot_grid.h"
#include "framework/gui/painter.h"

namespace brimholt::effects {

namespace {

constexpr std::size_t kN = HarmonicSpectrumCapture::kLength;
constexpr float kCurveWidth = 1.5f;
constexpr float kRowGap = 4.0f;
constexpr float kLowestHz = 20.0f;
// 2048 x 0.5 (the window's coherent gain) / 2: a full-scale sine on a probe reads 1.
constexpr double kMagnitudeScale = 512.0;
// Probes evaluated side by side in one pass over the block (independent recursions).
constexpr std::size_t kProbesPerPass = 4;
// Each pass writes kProbesPerPass levels, so an uneven split would make the last pass write past
// the array. 96 points in fours give 24 passes.
static_assert(kHarmonicSpectrumPoints % kProbesPerPass == 0);

// The periodic Hann window of the block.
const std::array<float, kN>& hann() {
  // Built on the first call and reused afterwards. Dividing by kN rather than kN - 1 makes the
  // window periodic: it is 0 at n = 0 and 1 at n = 1024, and the next 0 would fall at n = 2048.
  static const std::array<float, kN> table = [] {
    std::array<float, kN> w{};
    for (std::size_t n = 0; n < kN; ++n)
      w[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kN));
    return w;
  }();
  return table;
}

// A power that is not finite (a NaN or an infinity reached the block) reads as the floor.
float level_db(double power) noexcept {
  // Without this test an infinite power would be clamped to 0 dBFS and drawn at the top of the
  // plot.
  if (!std::isfinite(power)) return kHarmonicSpectrumFloorDb;
  // Rounding can leave a tiny negative power, whose root would be NaN, hence the fmax with 0. The
  // 1e-6 below keeps log10 away from 0: silence becomes -120 dB and is then clamped to -100. A
  // magnitude of 256 gives 0.5, about -6 dB.
  const double m = std::sqrt(std::fmax(power, 0.0)) / kMagnitudeScale;
  const double db = 20.0 * std::log10(std::fmax(m, 1e-6));
  return static_cast<float>(std::clamp(db, static_cast<double>(kHarmonicSpectrumFloorDb), 0.0));
}

// Goertzel over the block for every probe, kProbesPerPass at a time.
void series_levels(const std::array<float, kN>& block, float sample_rate_hz,
                   std::array<float, kHarmonicSpectrumPoints>& levels) noexcept {
  for (std::size_t first = 0; first < kHarmonicSpectrumPoints; first += kProbesPerPass) {
    double c[kProbesPerPass];
    double q1[kProbesPerPass] = {};
    double q2[kProbesPerPass] = {};
    for (std::size_t j = 0; j < kProbesPerPass; ++j) {
      const double f = static_cast<double>(harmonic_spectrum_probe_hz(first + j, sample_rate_hz));
      // The recursion needs just this one coefficient per probe, so the cosine is computed once
      // and not for each sample.
      c[j] = 2.0 * std::cos(2.0 * std::numbers::pi * f / static_cast<double>(sample_rate_hz));
    }
    for (std::size_t n = 0; n < kN; ++n) {
      const double x = static_cast<double>(block[n]);
      for (std::size_t j = 0; j < kProbesPerPass; ++j) {
        // q1 holds the latest state and q2 the one before it, so q2 must take over q1 before q1 is
        // replaced.
        const double q = c[j] * q1[j] + x - q2[j];
        q2[j] = q1[j];
        q1[j] = q;
      }
    }
    // The last two states give the squared magnitude directly; phase is not needed. Samples of one
    // probe never touch another probe's state.
    for (std::size_t j = 0; j < kProbesPerPass; ++j)
      levels[first + j] = level_db(q1[j] * q1[j] + q2[j] * q2[j] - c[j] * q1[j] * q2[j]);
  }
}

}  // namespace

void HarmonicSpectrumCapture::clear() noexcept {
  for (auto& s : input_) s.store(0.0f, std::memory_order_relaxed);
  for (auto& s : generated_) s.store(0.0f, std::memory_order_relaxed);
  position_.store(0, std::memory_order_relaxed);
}

// The 2000 Hz cap takes over above a rate of about 4082 Hz, so at 48000 Hz the axis ends at 2000
// Hz.
float harmonic_spectrum_top_hz(float sample_rate_hz) noexcept { return std::fmin(0.49f * sample_rate_hz, 2000.0f); }

float harmonic_spectrum_probe_hz(std::size_t i, float sample_rate_hz) noexcept {
  // t runs from 0 at the first probe to 1 at the last, so both axis ends are probed. With a top of
  // 2000 Hz each probe lies about 1.05 times above the one before.
  const float t = static_cast<float>(i) / static_cast<float>(kHarmonicSpectrumPoints - 1);
  return kLowestHz * std::pow(harmonic_spectrum_top_hz(sample_rate_hz) / kLowestHz, t);
}

std::string harmonic_spectrum_caption(float sample_rate_hz) {
  return fmt::format(
      "20 Hz \u2014 {:.0f} Hz (log) \u00b7 \u2212100 \u2014 0 dBFS \u00b7 resolution {:.1f} Hz; no "
      "certification claim",
      harmonic_spectrum_top_hz(sample_rate_hz), sample_rate_hz / static_cast<float>(kN));
}

void harmonic_spectrum_levels(const HarmonicSpectrumCapture& capture, float sample_rate_hz,
                              HarmonicSpectrumWorkspace& workspace) noexcept {
  // Read once so that both series start at the same slot even if the writer advances meanwhile.
  const std::uint64_t position = capture.position();
  const std::array<float, kN>& w = hann();
  for (HarmonicSeries series : {HarmonicSeries::Input, HarmonicSeries::Generated}) {
    for (std::size_t n = 0; n < kN; ++n) {
      // The sum may run past the ring; the capture's accessors mask it. From position 2000, n =
      // 100 gives 2100, which reads slot 52.
      const std::size_t slot = static_cast<std::size_t>(position + n);
      const float x = series == HarmonicSeries::Input ? capture.input(slot) : capture.generated(slot);
      workspace.block[n] = w[n] * x;
    }
    series_levels(workspace.block, sample_rate_hz, workspace.levels_db[static_cast<std::size_t>(series)]);
  }
}

void harmonic_spectrum_legend(gui::Ui& ui) {
  ui.horizontal_wrapped([](gui::Ui& row) {
    row.label(gui::RichText("Original").color(kHarmonicInputColor));
    row.label(gui::RichText("Generated harmonics \u00d7 Amount").color(kHarmonicGeneratedColor));
    row.label(gui::RichText("Full-rate Hann spectrum"));
  });
}

void harmonic_spectrum_view(gui::Ui& ui, const HarmonicSpectrumCapture& capture, float sample_rate_hz,
                            float plot_height, HarmonicSpectrumWorkspace& workspace) {
  // Legend, plot and caption sit close together: the two text rows and their gaps fit in the
  // 42 px that callers leave beside the plot.
  const float row_gap = ui.style().spacing.item_spacing.y;
  // This changes the caller's spacing, so the old value is put back at the end; an early return in
  // between would leave it altered.
  ui.spacing_mut().item_spacing.y = kRowGap;
  harmonic_spectrum_legend(ui);
  const gui::Rect plot = ui.allocate_exact_size({ui.available_width(), plot_height}, gui::Sense::hover()).first;
  gui::Painter painter = ui.painter_at(plot);
  core::plot_grid(painter, plot);

  harmonic_spectrum_levels(capture, sample_rate_hz, workspace);
  const gui::Color32 colors[2] = {kHarmonicInputColor, kHarmonicGeneratedColor};
  for (std::size_t s = 0; s < 2; ++s) {
    for (std::size_t i = 0; i < kHarmonicSpectrumPoints; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(kHarmonicSpectrumPoints - 1);
      // Maps -100 dB to 0, -50 dB to 0.5 and 0 dB to 1. Screen y grows downwards, so the height is
      // subtracted from the bottom edge.
      const float v = (workspace.levels_db[s][i] - kHarmonicSpectrumFloorDb) / -kHarmonicSpectrumFloorDb;
      workspace.points[i] = {plot.left() + t * plot.width(), plot.bottom() - v * plot.height()};
    }
    painter.line(workspace.points, gui::Stroke(kCurveWidth, colors[s]));
  }
  ui.label(gui::RichText(harmonic_spectrum_caption(sample_rate_hz)));
  ui.spacing_mut().item_spacing.y = row_gap;
}

}  // namespace brimholt::effects
