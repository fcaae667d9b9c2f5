// The capture cache, the stereo field plot and the dashboard's small displays.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_core/src/design/loudness_format.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_scope/src/editor/scope_editor.h"
#include "framework/gui/fonts.h"
#include "framework/gui/widgets.h"

namespace brimholt::scope {
namespace {

constexpr gui::Color32 kTitle = gui::Color32::from_rgb(0xEE, 0xEF, 0xF2);
constexpr gui::Color32 kBlueGrey = gui::Color32::from_rgb(0x90, 0xA3, 0xB8);
constexpr gui::Color32 kMuted = gui::Color32::from_rgb(0x9D, 0xA3, 0xAF);
constexpr gui::Color32 kViolet = gui::Color32::from_rgb(0x95, 0x4D, 0xFF);
constexpr gui::Color32 kGuide = gui::Color32::from_rgba_premultiplied(0x37, 0x39, 0x3D, 0x59);
constexpr float kInvSqrt2 = 0.70710677f;
// The statistics plot takes its slots modulo this number, so it has to equal the length of the
// ring behind stats_entry.
constexpr std::size_t kStatsRing = 512;

// One trace of separate segments, each drawn only between two finite points.
template <class Point>
void segmented_trace(gui::Painter& painter, std::size_t n, Point&& point, gui::Stroke stroke) {
  // Fewer than two points draw nothing. A point whose y is not finite drops the segments on both
  // sides of it, which leaves a gap; the y mappings below return NaN for exactly this purpose.
  for (std::size_t j = 1; j < n; ++j) {
    const gui::Vec2 a = point(j - 1);
    const gui::Vec2 b = point(j);
    if (std::isfinite(a.y) && std::isfinite(b.y)) painter.line_segment(a, b, stroke);
  }
}

float x_at(gui::Rect rect, std::size_t j, std::size_t n) {
  // Spreads n points from edge to edge: j = 0 is the left side and j = n - 1 the right. A single
  // point divides by 1 instead of 0.
  return rect.left() + static_cast<float>(j) / static_cast<float>(std::max<std::size_t>(n, 2) - 1) * rect.width();
}

gui::Color32 primary() { return core::product_info(kProductId).primary; }

}  // namespace

// Maps -60 to 0 LUFS onto bottom to top and clamps outside that range: -30 is halfway up. A value
// that is not finite, such as a loudness not yet valid, becomes a gap and not a line along the
// bottom.
float lufs_y(float lufs, float top, float bottom) {
  if (!std::isfinite(lufs)) return std::numeric_limits<float>::quiet_NaN();
  return bottom - std::clamp((lufs + 60.0f) / 60.0f, 0.0f, 1.0f) * (bottom - top);
}
// The axis runs from -90 to +6 dB, so 0 dB lies 90 / 96, about 94 %, of the way up.
float db_y(float db, float top, float bottom) {
  if (!std::isfinite(db)) return std::numeric_limits<float>::quiet_NaN();
  return bottom - std::clamp((db + 90.0f) / 96.0f, 0.0f, 1.0f) * (bottom - top);
}
// For values from -1 to +1: 0 is the middle, and the top is +1.
float signed_y(float s, float top, float bottom) {
  if (!std::isfinite(s)) return std::numeric_limits<float>::quiet_NaN();
  return bottom - std::clamp((s + 1.0f) / 2.0f, 0.0f, 1.0f) * (bottom - top);
}

// ---- capture cache

void refresh_capture_cache(ScopeEditorState& state, const analysis::AnalysisShared& shared) {
  // Brings the editor's copies of the window and the spectrum up to date, each only when its
  // counter has moved. A read that fails keeps the old picture and the old counter, so the next
  // call tries again.
  const std::uint64_t epoch = shared.epoch.load(std::memory_order_acquire);
  // A new epoch makes the old captures meaningless, so they are dropped at once and not held until
  // new data arrives. Setting both counters to kNoCount forces the reads below.
  if (epoch != state.window_epoch) {
    state.window.clear();
    state.window_peak = 0.0f;
    state.spectrum.fill({0.0f, 0.0f});
    state.window_written = kNoCount;
    state.spectrum_sequence = kNoCount;
    state.window_epoch = epoch;
  }
  // Loaded before the window is copied: frames that arrive during the copy leave the shared
  // counter ahead of the stored one, and the next call reads again.
  const std::uint64_t written = shared.history_written.load(std::memory_order_acquire);
  if (written != state.window_written) {
    // Read into scratch storage: a refused read may have written part of it, and the
    // previous window stays on screen.
    std::vector<analysis::WindowFrame>& out = state.window_scratch;
    if (shared.read_window(out, kCacheFrames)) {
      // The swap hands the old window's storage to the scratch vector, so its memory is used again
      // by the next read.
      state.window.swap(out);
      state.window_written = written;
      float peak = 0.0f;
      for (const auto& f : state.window) {
        // Samples that are not finite are left out, since one infinity would otherwise set the
        // plot's scale.
        if (std::isfinite(f.left)) peak = std::max(peak, std::fabs(f.left));
        if (std::isfinite(f.right)) peak = std::max(peak, std::fabs(f.right));
      }
      state.window_peak = peak;
    }
  }
  const std::uint64_t sequence = shared.spectrum_sequence.load(std::memory_order_acquire);
  // The sequence works as a lock for readers: an odd number means that a write is under way, and a
  // number that changed by the end of the copy means that the values may be mixed. The copy
  // therefore goes to the spare array and is swapped in only when both loads agree.
  if (sequence != state.spectrum_sequence && sequence % 2 == 0) {
    const float sr = static_cast<float>(shared.sample_rate.load(std::memory_order_relaxed));
    for (std::size_t i = 0; i < kSummaryPoints; ++i) {
      const std::size_t bin = summary_bin(i, sr);
      // Bin 2048 of 4096 is half the sample rate. It has no mirrored partner in a one-sided
      // spectrum, so it gets half the factor of the bins below it.
      const float c = bin < 2048 ? 3.0f : 1.5f;
      state.spectrum_spare[i] = {c * shared.spectrum_value(bin, 0), c * shared.spectrum_value(bin, 1)};
    }
    if (shared.spectrum_sequence.load(std::memory_order_acquire) == sequence) {
      std::swap(state.spectrum, state.spectrum_spare);
      state.spectrum_sequence = sequence;
    }
  }
}

// Spaces the points evenly in log frequency from 20 Hz up to half the sample rate, at most 20 kHz.
// At 48 kHz point 0 is 20 * 4096 / 48000 = 1.7, so bin 2, and point 159 is bin 1707. Low points
// can share a bin: point 1, at 20.9 Hz, is bin 2 as well. The lower limit of 21 Hz keeps the range
// rising at very low rates, and the clamp keeps out bin 0, the constant part.
std::size_t summary_bin(std::size_t i, float sample_rate) {
  const float top = std::min(std::max(21.0f, sample_rate / 2.0f), 20000.0f);
  const float f = 20.0f * std::pow(top / 20.0f, static_cast<float>(i) / 159.0f);
  return static_cast<std::size_t>(std::clamp(std::lround(f * 4096.0f / std::max(sample_rate, 1.0f)), 1L, 2048L));
}

// ---- stereo field plot

float field_plot_scale(float window_peak, bool lissajous, float zoom) {
  // In the M/S view (L + R) / sqrt 2 can reach sqrt 2 times the sample peak, so the scale has to
  // allow for it.
  const float p = window_peak * (lissajous ? 1.0f : std::sqrt(2.0f));
  // Written as a negation so that NaN is caught together with zero; a scale of 0 tells the callers
  // that there is nothing to plot.
  if (!(p > 0.0f)) return 0.0f;
  // Adds 12 % of headroom and rounds up to a power of two, so small changes of the peak do not
  // move the scale. An L/R peak of 0.5 gives 0.56 and so 1; a peak of 0.9 gives 1.008 and so 2.
  // Zoom then divides it: at zoom 2 the last becomes 1.
  return std::exp2(std::ceil(std::log2(1.12f * p))) / zoom;
}

std::string field_scale_label(float scale) {
  // Below this limit four decimals would show little but zeros, so 0.00005 is written as 5.00e-05.
  if (scale >= 0.0001f) return fmt::format("AUTO \u00b1{:.4f} FS / axis", scale);
  if (scale > 0.0f) return fmt::format("AUTO \u00b1{:.2e} FS / axis", scale);
  return "AUTO scale undefined";
}

// Plots the captured window as dots around the centre. The grid is painted over the whole area,
// while guides, dots and texts are clipped to the part inside its border.
void stereo_field_plot(gui::Ui& ui, const ScopeEditorState& state, const ScopeParams& params, float height) {
  const gui::Rect rect = ui.allocate_space({ui.available_size().x, std::max(height, 8.0f)});
  core::plot_grid(ui.painter(), rect);
  const gui::Rect inner = rect.shrink(3.0f);
  gui::Painter painter = ui.painter_at(inner);
  const gui::Vec2 c = inner.center();
  // The length of one full scale in pixels; 0.44 and not 0.5 of the shorter side leaves a margin
  // around the plot.
  const float r = 0.44f * std::min(inner.width(), inner.height());
  const bool lissajous = params.stereo_plot.value() == 1;
  const float scale = field_plot_scale(state.window_peak, lissajous, params.zoom.value());

  for (const gui::Vec2 d : {gui::Vec2{1, 1}, gui::Vec2{-1, 1}, gui::Vec2{1, 0}, gui::Vec2{0, 1}})
    painter.line_segment(c - d * r, c + d * r, {0.6f, kGuide});

  if (scale > 0.0f) {
    for (const auto& f : state.window) {
      // Screen y grows downwards, hence the minus signs in v. In the M/S view a positive sample
      // equal in both channels goes straight up, and one in the right channel alone goes up and to
      // the right.
      const float u = (lissajous ? f.left : (f.right - f.left) * kInvSqrt2) / scale;
      const float v = (lissajous ? -f.right : -(f.left + f.right) * kInvSqrt2) / scale;
      // Silent frames are skipped, as they would pile up as a dot in the centre; the finite test
      // also protects the colour conversion below.
      if (!std::isfinite(u) || !std::isfinite(v) || u * u + v * v == 0.0f) continue;
      // The horizontal position picks the colour: blue-grey at the left end, violet at the right.
      const float t = std::clamp((u + 1.0f) / 2.0f, 0.0f, 1.0f);
      const auto mix = [t](std::uint8_t a, std::uint8_t b) {
        const float m = std::round((1.0f - t) * a + t * b);
        // The factor applies to alpha as well as to the colour, so the dot becomes translucent and
        // overlapping dots build up: an alpha of 255 becomes 158.
        return static_cast<std::uint8_t>(std::clamp(std::round(m * 0.62f), 0.0f, 255.0f));
      };
      const gui::Color32 colour{mix(kBlueGrey.r, kViolet.r), mix(kBlueGrey.g, kViolet.g), mix(kBlueGrey.b, kViolet.b),
                                mix(kBlueGrey.a, kViolet.a)};
      painter.circle_filled(c + gui::Vec2{u * r, v * r}, 0.85f, colour);
    }
  } else {
    // A scale of 0 also comes from a captured window without a finite sample other than zero, so
    // the window itself decides between the two texts.
    painter.text(c, gui::Align2::center_center(), state.window.empty() ? "Waiting for capture" : "Silence",
                 gui::FontId::proportional(12.0f), kMuted);
  }
  painter.text(inner.left_bottom(), gui::Align2::left_bottom(), "L", gui::FontId::proportional(12.0f), kBlueGrey);
  painter.text(inner.right_bottom(), gui::Align2::right_bottom(), "R", gui::FontId::proportional(12.0f), kViolet);
  painter.text(inner.right_top(), gui::Align2::right_top(), field_scale_label(scale), gui::FontId::monospace(10.0f),
               kMuted);
  painter.text(inner.left_top(), gui::Align2::left_top(), lissajous ? "L/R" : "M/S", gui::FontId::monospace(10.0f),
               kMuted);
}

// ---- small displays

std::string short_term_text(float lufs) { return core::format_loudness_plain(lufs); }

// Draws the newest entries, oldest on the left. After 1000 entries it shows numbers 400 to 999;
// with fewer than 600 the trace is stretched over the whole width, and a single entry draws no
// line.
void loudness_history_plot(gui::Ui& ui, gui::Rect rect, const LoudnessTap& tap) {
  const std::uint64_t written = tap.written.load(std::memory_order_acquire);
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(written, LoudnessTap::kEntries));
  if (n == 0) return;
  gui::Painter painter = ui.painter_at(rect);
  const std::uint64_t first = written - n;
  const gui::Color32 colours[3] = {kBlueGrey, primary(), kViolet};
  for (int column = 0; column < 3; ++column) {
    segmented_trace(painter, n,
                    [&](std::size_t j) {
                      const LoudnessEntry e = tap.entry(first + j);
                      const float v = column == 0 ? e.momentary : column == 1 ? e.short_term : e.integrated;
                      return gui::Vec2{x_at(rect, j, n), lufs_y(v, rect.top(), rect.bottom())};
                    },
                    {1.4f, colours[column]});
  }
}

// The floor of 1e-15 is -150 dB, well under the axis, so a silent bin is drawn along the bottom;
// without it the logarithm would be infinite and leave a gap.
void mini_spectrum_plot(gui::Ui& ui, gui::Rect rect, const ScopeEditorState& state) {
  gui::Painter painter = ui.painter_at(rect);
  for (int side = 0; side < 2; ++side) {
    segmented_trace(painter, kSummaryPoints,
                    [&](std::size_t i) {
                      const float p = side == 0 ? state.spectrum[i].first : state.spectrum[i].second;
                      const float db = 10.0f * std::log10(std::max(p, 1e-15f));
                      return gui::Vec2{x_at(rect, i, kSummaryPoints), db_y(db, rect.top(), rect.bottom())};
                    },
                    {1.5f, side == 0 ? kBlueGrey : kViolet});
  }
}

// Plots chosen fields of the statistics ring, oldest first. After 600 entries the first one drawn
// is number 88, in slot 88, and the last is number 599, in slot 87. `linear` selects the -1 to +1
// axis; otherwise values are taken as amplitudes and shown in dB.
void statistics_history_plot(gui::Ui& ui, gui::Rect rect, const analysis::AnalysisShared& shared,
                             std::span<const StatSeries> series, bool linear) {
  const std::uint64_t written = shared.stats_written.load(std::memory_order_acquire);
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(written, kStatsRing));
  if (n == 0 || series.empty()) return;
  gui::Painter painter = ui.painter_at(rect);
  for (const StatSeries& s : series) {
    segmented_trace(
        painter, n,
        [&](std::size_t i) {
          const analysis::LevelSummary e = shared.stats_entry(static_cast<std::size_t>((written - n + i) % kStatsRing));
          // The order here is what StatSeries::index refers to, so moving a field changes what the
          // callers' series show. An index past the end reads the last field.
          const std::array<float, 8> v{e.peak_left,   e.peak_right, e.rms_left,  e.rms_right,
                                       e.correlation, e.balance,    e.flux_peak, e.onset};
          const float value = v[std::min<std::size_t>(s.index, 7)];
          const float y = linear ? signed_y(value, rect.top(), rect.bottom())
                                 : db_y(analysis::amplitude_db(static_cast<double>(value)), rect.top(), rect.bottom());
          return gui::Vec2{x_at(rect, i, n), y};
        },
        {linear ? 0.9f : 1.5f, s.color});
  }
}

void analysis_panel(gui::Ui& ui, const LoudnessTap& tap, const analysis::AnalysisShared& shared) {
  const core::MeterReadout& r = *tap.readout;
  const float momentary = r.momentary.load(std::memory_order_relaxed);
  const float short_term = r.short_term.load(std::memory_order_relaxed);
  const float integrated = r.integrated.load(std::memory_order_relaxed);
  const float tp_left = r.true_peak_left.load(std::memory_order_relaxed);
  const float tp_right = r.true_peak_right.load(std::memory_order_relaxed);
  ui.small("LUFS  \u00b7  SHORT-TERM / 3 s");
  ui.label(gui::RichText(short_term_text(short_term)).size(43.0f).color(kTitle));
  ui.label(gui::RichText(
      fmt::format("INT {}   M {}", core::format_loudness_lufs(integrated), core::format_loudness_lufs(momentary))));
  // Leaves 57 px for the two rows below, but keeps the plot at least 36 px high when the panel is
  // short.
  const gui::Rect plot = ui.allocate_space({ui.available_size().x, std::max(ui.available_size().y - 57.0f, 36.0f)});
  core::plot_grid(ui.painter(), plot);
  loudness_history_plot(ui, plot.shrink(3.0f), tap);
  const analysis::LevelSummary s = shared.level_summary();
  ui.horizontal([&](gui::Ui& row) {
    row.small("TRUE PEAK");
    // std::max returns its first argument when the second is NaN, so only a NaN on the left needs
    // a test; the text shows no value only when both sides are NaN.
    const float peak = std::isnan(tp_left) ? tp_right : std::max(tp_left, tp_right);
    row.label(gui::RichText(core::format_loudness(peak) + " dBTP").color(kBlueGrey));
  });
  ui.horizontal([&](gui::Ui& row) {
    row.small("RMS");
    // Averages the channels as powers, not as levels: RMS values of 0.5 and 0 give 0.125, which is
    // -9.03 dB.
    const float mean = (s.rms_left * s.rms_left + s.rms_right * s.rms_right) / 2.0f;
    row.label(
        gui::RichText(analysis::format_level(analysis::power_db(static_cast<double>(mean)), "dBFS")).color(kBlueGrey));
  });
}

std::string correlation_text(float correlation) {
  return std::isfinite(correlation) ? fmt::format("Correlation {:+.3f}", correlation) : "Correlation \u2014";
}

std::string balance_text(float balance) {
  // Balance is a fraction, so 0.25 reads as +25.0%, and a positive sign means more on the right.
  return std::isfinite(balance) ? fmt::format("R\u2212L {:+.1f}%", balance * 100.0f) : "R\u2212L \u2014";
}

float correlation_marker_x(float correlation, float a, float w) {
  // -1 is the bar's left end, 0 its middle and +1 its right end. The clamp keeps a value slightly
  // beyond 1 on the bar; NaN has to be ruled out by the caller.
  return a + w * (std::clamp(correlation, -1.0f, 1.0f) + 1.0f) / 2.0f;
}

void phase_correlation_panel(gui::Ui& ui, const analysis::AnalysisShared& shared) {
  const analysis::LevelSummary s = shared.level_summary();
  const gui::Rect plot = ui.allocate_space({ui.available_size().x, std::max(ui.available_size().y - 43.0f, 24.0f)});
  core::plot_grid(ui.painter(), plot);
  // 4 and 5 are the places of correlation and balance in the statistics plot's field array.
  static constexpr std::array<StatSeries, 2> kSeries{StatSeries{4, kBlueGrey}, StatSeries{5, kViolet}};
  statistics_history_plot(ui, plot.shrink(3.0f), shared, kSeries, true);
  const gui::Rect bar = ui.allocate_space({ui.available_size().x, 8.0f});
  gui::Painter painter = ui.painter();
  const float a = bar.left();
  const float w = bar.width();
  const float y = bar.center().y;
  // Builds the gradient from 64 short lines that meet end to end. The colour runs over k / 63, so
  // that the last piece reaches pure violet.
  for (int k = 0; k < 64; ++k) {
    const float t = static_cast<float>(k) / 63.0f;
    const auto mix = [t](std::uint8_t p, std::uint8_t q) {
      return static_cast<std::uint8_t>(std::lround(p + (static_cast<float>(q) - p) * t));
    };
    painter.line_segment({a + k * w / 64.0f, y}, {a + (k + 1) * w / 64.0f, y},
                         {3.0f, gui::Color32::from_rgb(mix(kBlueGrey.r, kViolet.r), mix(kBlueGrey.g, kViolet.g),
                                                       mix(kBlueGrey.b, kViolet.b))});
  }
  // Without a measured correlation the marker is left out; one in the middle would read as a
  // correlation of 0.
  if (std::isfinite(s.correlation)) painter.circle_filled({correlation_marker_x(s.correlation, a, w), y}, 4.5f, kTitle);
  ui.horizontal([&](gui::Ui& row) {
      row.small("\u22121");
      row.label(gui::RichText(correlation_text(s.correlation)));
      row.label(gui::RichText(balance_text(s.balance)));
      row.small("+1");
    })
      .response.on_hover_text(
          "Measured correlation (cyan) and signed stereo energy balance (violet). No correlation is reported when a "
          "channel is silent.");
}

std::pair<float, float> window_levels(std::span<const analysis::WindowFrame> window) {
  double main = 0.0;
  double ref = 0.0;
  for (const auto& f : window) {
    const auto sq = [](float v) { return static_cast<double>(v) * static_cast<double>(v); };
    main += sq(f.left) + sq(f.right);
    ref += sq(f.aux_left) + sq(f.aux_right);
  }
  const double count = 2.0 * static_cast<double>(std::max<std::size_t>(window.size(), 1));
  return {analysis::power_db(main / count), analysis::power_db(ref / count)};
}

void level_row(gui::Ui& ui, std::string_view name, float level, gui::Color32 color) {
  ui.horizontal([&](gui::Ui& row) {
    row.small(name);
    // The bar covers -60 to 0 dB, so -15 fills three quarters of it. A level that is not finite
    // shows an empty bar, and the text beside it still gets the original value.
    const float fraction = std::isfinite(level) ? std::clamp((level + 60.0f) / 60.0f, 0.0f, 1.0f) : 0.0f;
    gui::ProgressBar(fraction).desired_width(105.0f).fill(color).show(row);
    row.label(gui::RichText(analysis::format_level(level, "")));
  });
}

}  // namespace brimholt::scope
