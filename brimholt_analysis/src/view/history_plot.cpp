/*
 * Plots recent level statistics as traces over time and places labels on a logarithmic frequency
 * axis. The history plot reads the shared ring from its oldest kept entry to its newest, maps
 * values through plot_y and times through sample positions, and draws the threshold with the same
 * plot_y so that line and traces share one scale. The frequency functions are independent of the
 * history: frequency_ticks gets its label positions from frequency_axis_position.
 */
#include "brimholt_analysis/src/view/history_plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

// Index 7 and anything above it select onset.
float field_of(const LevelSummary& s, std::size_t field) {
  switch (field) {
    case 0: return s.peak_left;
    case 1: return s.peak_right;
    case 2: return s.rms_left;
    case 3: return s.rms_right;
    case 4: return s.correlation;
    case 5: return s.balance;
    case 6: return s.flux_peak;
    default: return s.onset;
  }
}

// Non-finite values go to the bottom of the plot, which is where a silent level of minus infinity
// dB belongs; a NaN would otherwise pass through the clamp. In a range of -60 to 0, a value of -30
// lands at half height. maximum must differ from minimum.
float plot_y(float v, gui::Rect r, float minimum, float maximum) {
  const float value = std::isfinite(v) ? v : minimum;
  return r.bottom() - std::clamp((value - minimum) / (maximum - minimum), 0.0f, 1.0f) * (r.bottom() - r.top());
}

}  // namespace

core::LineEdit statistics_history_plot(gui::Ui& ui, const AnalysisShared& shared, float sample_rate,
                                       std::span<const HistorySeries> series, float minimum, float maximum,
                                       std::optional<HistoryThreshold> threshold, float height) {
  const PlotArea plot = measurement_plot(ui, height);
  const gui::Rect r = plot.inner;
  const std::uint64_t e = shared.stats_written.load(std::memory_order_acquire);
  const std::uint64_t n = std::min<std::uint64_t>(e, AnalysisShared::kStatsSlots);
  // Absolute number of the oldest entry kept. Entry numbers keep growing and slot() folds them
  // into the ring.
  const std::uint64_t first = e - n;
  const auto slot = [](std::uint64_t i) { return static_cast<std::size_t>(i % AnalysisShared::kStatsSlots); };
  const std::uint64_t t0 = shared.stats_positions[slot(first)].load(std::memory_order_relaxed);
  // Before the first entry e - 1 would wrap around, so slot 0 is read instead.
  const std::uint64_t t1 = shared.stats_positions[e == 0 ? 0 : slot(e - 1)].load(std::memory_order_relaxed);
  // The fallback of one sample avoids a division by zero when there are fewer than two distinct
  // positions.
  const double span = t1 > t0 ? static_cast<double>(t1 - t0) : 1.0;
  gui::Painter painter = ui.painter();
  std::vector<gui::Vec2> points;
  points.reserve(static_cast<std::size_t>(n));
  for (const HistorySeries& s : series) {
    points.clear();
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::size_t at = slot(first + i);
      const LevelSummary entry = shared.stats_entry(at);
      float v = field_of(entry, s.field);
      // Fields 0 to 3 are linear amplitudes: 0.5 becomes about -6 dB. Zero is caught before the
      // logarithm.
      if (s.field <= 3) v = v > 0.0f ? 20.0f * std::log10(v) : -INFINITY;
      const float y = plot_y(v, r, minimum, maximum);
      const std::uint64_t pos = shared.stats_positions[at].load(std::memory_order_relaxed);
      // The subtraction is unsigned, so a position before t0 would become a huge distance; it is
      // drawn at the left edge instead.
      const double dt = pos > t0 ? static_cast<double>(pos - t0) : 0.0;
      // x follows the sample position rather than the entry number, so unevenly spaced entries
      // keep their true distance in time.
      const float x = r.left() + static_cast<float>(dt / span) * (r.right() - r.left());
      // Onsets are marked with a dot on the flux trace alone.
      if (s.field == 6 && entry.onset > 0.5f) painter.circle_filled({x, y}, 3.0f, palette::kGold);
      points.push_back({x, y});
    }
    draw_trace(ui, r, points, s.colour, 1.3f);
  }
  level_axis_labels(ui, r, minimum, maximum);
  float line_y = 0.0f;
  if (threshold) {
    line_y = plot_y(threshold->value, r, minimum, maximum);
    painter.line_segment({r.left(), line_y}, {r.right(), line_y}, gui::Stroke(1.0f, palette::kGold));
    painter.text({r.left() + 5.0f, line_y - 15.0f}, gui::Align2::left_top(),
                 "analysis threshold " + fixed(threshold->value, 2), plot_font(), palette::kGold);
  }
  painter.text({r.left(), r.bottom() + 7.0f}, gui::Align2::left_top(),
               fmt::format("{}{} s", kMinusSign, fixed(span / static_cast<double>(sample_rate), 2)), plot_font(),
               palette::kCaption);
  painter.text({r.right() - 20.0f, r.bottom() + 7.0f}, gui::Align2::left_top(), "now", plot_font(), palette::kCaption);
  // Without a threshold line_y has no meaning and the optional must not be dereferenced below.
  if (!threshold) return {};
  return core::mapping_drag(ui, ui.make_persistent_id("history-threshold"), r, line_y, minimum, maximum,
                            threshold->range_min, threshold->range_max);
}

// At 48000 Hz the axis spans a factor of 1000, so 200 Hz sits at log(10) / log(1000) = 1/3.
// Frequencies outside the axis are held at its ends.
float frequency_axis_position(float f, float sample_rate) {
  const float top = std::min(sample_rate * 0.5f, 20000.0f);
  return std::clamp(std::log(std::max(f, 20.0f) / 20.0f) / std::log(top / 20.0f), 0.0f, 1.0f);
}

void frequency_ticks(gui::Ui& ui, gui::Rect r, float sample_rate) {
  const float nyquist = sample_rate * 0.5f;
  gui::Painter painter = ui.painter();
  for (const float f : {20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f}) {
    // Frequencies beyond Nyquist would be clamped to position 1 and pile up at the right edge. At
    // 16000 Hz the labels stop at 5k.
    if (f > nyquist) continue;
    const float p = frequency_axis_position(f, sample_rate);
    const std::string text = f >= 1000.0f ? fmt::format("{:.0f}k", f / 1000.0f) : fmt::format("{:.0f}", f);
    painter.text({r.left() + p * (r.right() - r.left()) - 9.0f, r.bottom() + 6.0f}, gui::Align2::left_top(), text,
                 plot_font(), palette::kCaption);
  }
}

}  // namespace brimholt::analysis
