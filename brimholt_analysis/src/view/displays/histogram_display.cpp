/*
 * Counts one channel's samples into equal amplitude bins and draws them as bars with level
 * markers, hover text and a summary. Each frame recounts the tail of the view's window into a
 * fresh AmplitudeHistogram, which must be filled before the axis, bars and texts are made from it.
 * Bars and axis labels share one scaling, linear or logarithmic, so a bar can be read against the
 * labels.
 */
#include "brimholt_analysis/src/view/displays/histogram_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

// log1p maps an empty bin to 0, where a plain logarithm would give minus infinity.
double scaled(double count, bool logarithmic) { return logarithmic ? std::log1p(count) : count; }

// The tiny floor keeps the bar heights from dividing by zero when no sample was counted.
double axis_top(const AmplitudeHistogram& h, bool logarithmic) {
  return std::max(scaled(static_cast<double>(h.largest), logarithmic), 1.1920929e-7);
}

}  // namespace

// At least two bins keep the first and last distinct, which the hover text relies on; the upper
// limit is the size of the counts array.
std::size_t histogram_bins(std::uint64_t bin_count) {
  return bin_count < 3 ? 2 : static_cast<std::size_t>(std::min<std::uint64_t>(bin_count, kMaxHistogramBins));
}

// Resets each field first, so a used record may be passed in. `bins` must lie in 1 to
// kMaxHistogramBins, since it bounds the index into counts.
void count_amplitudes(std::span<const WindowFrame> frames, bool right, std::size_t bins, AmplitudeHistogram& h) {
  h.bins = bins;
  h.counts.fill(0);
  h.samples = frames.size();
  h.overloads = 0;
  h.peak = 0.0f;
  h.largest = 0;
  double sum_sq = 0.0;
  const auto last = static_cast<std::int32_t>(bins - 1);
  for (const WindowFrame& f : frames) {
    const float x = right ? f.right : f.left;
    // Maps -1..+1 onto 0..bins. With 4 bins, -0.3 gives 1.4 and lands in bin 1, 0 lands in bin 2,
    // and +1 gives 4, which the clamp brings back to bin 3. The saturating cast covers samples too
    // large for the integer, where a plain cast would be undefined.
    const std::int32_t i = std::clamp(
        core::saturating_cast<std::int32_t>(std::floor((x + 1.0f) * 0.5f * static_cast<float>(bins))), 0, last);
    ++h.counts[static_cast<std::size_t>(i)];
    h.peak = std::fmax(h.peak, std::fabs(x));
    // Exactly full scale is not an overload, though +1 shares the last bin with the values beyond
    // it.
    if (std::fabs(x) > 1.0f) ++h.overloads;
    sum_sq += static_cast<double>(x) * static_cast<double>(x);
  }
  h.rms = frames.empty() ? 0.0f : static_cast<float>(std::sqrt(sum_sq / static_cast<double>(frames.size())));
  for (std::size_t j = 0; j < bins; ++j) h.largest = std::max(h.largest, h.counts[j]);
}

std::string histogram_bin_text(const AmplitudeHistogram& h, std::size_t j) {
  const double n = static_cast<double>(h.bins);
  // The divisor of at least 1 makes an empty window read 0% instead of dividing zero by zero.
  const double p =
      static_cast<double>(h.counts[j]) / static_cast<double>(std::max<std::uint64_t>(h.samples, 1)) * 100.0;
  if (j == 0)
    return fmt::format("< {:.4f} FS: {} samples ({:.2f}%) \xC2\xB7 includes negative overloads", 2.0 / n - 1.0,
                       h.counts[j], p);
  if (j == h.bins - 1)
    return fmt::format("\xE2\x89\xA5 {:.4f} FS: {} samples ({:.2f}%) \xC2\xB7 includes positive overloads",
                       static_cast<double>(j) * 2.0 / n - 1.0, h.counts[j], p);
  // Bin j starts at j * 2 / n - 1, the inverse of the mapping used for counting: with 4 bins, bin
  // 1 is [-0.5, 0).
  return fmt::format("[{:.4f}, {:.4f}) FS: {} samples ({:.2f}%)", static_cast<double>(j) * 2.0 / n - 1.0,
                     static_cast<double>(j + 1) * 2.0 / n - 1.0, h.counts[j], p);
}

std::array<std::string, 5> histogram_axis_labels(const AmplitudeHistogram& h, bool logarithmic) {
  const double top = axis_top(h, logarithmic);
  std::array<std::string, 5> labels;
  for (int k = 0; k <= 4; ++k) {
    // The labels are evenly spaced on the scaled axis, and expm1 undoes log1p to print real
    // counts. With a largest count of 99 in logarithmic mode, the middle label is 9.
    const double v = (1.0 - k / 4.0) * top;
    labels[static_cast<std::size_t>(k)] = fmt::format("{:.0f}", logarithmic ? std::expm1(v) : v);
  }
  return labels;
}

void histogram_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sr) {
  const std::size_t bins = histogram_bins(settings.bin_count);
  // Only a positive option selects the right channel; 0 and values that turn negative in the cast
  // select the left.
  const bool right = static_cast<std::int32_t>(settings.option) > 0;
  const std::size_t n = view.window.size();
  const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, AnalysisView::window_frames(settings, sr)));
  AmplitudeHistogram h;
  count_amplitudes(std::span<const WindowFrame>(view.window).subspan(n - m), right, bins, h);
  const bool logarithmic = settings.mode == 1;
  const double top_value = axis_top(h, logarithmic);

  const PlotArea plot = measurement_plot(ui, display_height(10, ui.available_height()));
  const gui::Rect r = plot.inner;
  const float w = r.width();
  const float bin_w = w / static_cast<float>(bins);
  gui::Painter painter = ui.painter();
  const std::array<std::string, 5> axis = histogram_axis_labels(h, logarithmic);
  for (std::size_t k = 0; k <= 4; ++k)
    painter.text({r.left() - 45.0f, r.top() + static_cast<float>(k) / 4.0f * r.height()}, gui::Align2::left_top(),
                 axis[k], plot_font(), palette::kCaption);
  for (std::size_t j = 0; j < bins; ++j) {
    // Dividing by the scaled largest count makes the fullest bin span the whole plot height.
    const auto height = static_cast<float>(scaled(static_cast<double>(h.counts[j]), logarithmic) / top_value);
    const float x0 = r.left() + static_cast<float>(j) / static_cast<float>(bins) * w;
    painter.rect_filled(gui::Rect::from_ltrb(x0, r.bottom() - height * r.height(), x0 + bin_w - 0.5f, r.bottom()), 0.0f,
                        palette::kMain);
  }
  const auto hover = plot.response.hover_pos();
  if (hover && r.contains(*hover)) {
    for (std::size_t j = 0; j < bins; ++j) {
      const float x0 = r.left() + static_cast<float>(j) / static_cast<float>(bins) * w;
      const float x1 = r.left() + static_cast<float>(j + 1) / static_cast<float>(bins) * w;
      // A bin's right edge is computed by the same expression as the next bin's left edge, so
      // there is no gap between them, and a pointer on a boundary belongs to the bin on its right.
      if (x0 <= hover->x && hover->x < x1) {
        painter.text({r.left() + 5.0f, r.top()}, gui::Align2::left_top(), histogram_bin_text(h, j), plot_font(),
                     palette::kWhite);
        break;
      }
    }
  }
  // The axis ends at full scale, so louder levels put their markers on the edge, while the summary
  // line still prints the unlimited values.
  const float rms_marker = std::fmin(h.rms, 1.0f);  // NaN: the edge
  const float peak_marker = std::fmin(h.peak, 1.0f);
  // Places an amplitude by the same mapping as the bins: in a plot 400 px wide, 0.5 lies 300 px
  // from the left and -0.5 lies 100 px.
  const auto marker = [&](float a, gui::Color32 colour) {
    const float x = r.left() + (a + 1.0f) * 0.5f * w;
    painter.line_segment({x, r.top()}, {x, r.bottom()}, gui::Stroke(1.0f, colour));
  };
  marker(-rms_marker, palette::kGreen);
  marker(rms_marker, palette::kGreen);
  marker(-peak_marker, palette::kReference);
  marker(peak_marker, palette::kReference);
  painter.text({r.left(), r.bottom() + 6.0f}, gui::Align2::left_top(),
               "\xE2\x88\x92"
               "1 FS",
               plot_font(), palette::kCaption);
  painter.text({(r.left() + r.right()) / 2.0f, r.bottom() + 6.0f}, gui::Align2::left_top(), "0", plot_font(),
               palette::kCaption);
  painter.text({r.right() - 30.0f, r.bottom() + 6.0f}, gui::Align2::left_top(), "+1 FS", plot_font(),
               palette::kCaption);

  ui.colored_label(palette::kGreen, "\xC2\xB1 RMS markers");
  ui.colored_label(palette::kReference, "\xC2\xB1 sample peak markers");
  ui.small(fmt::format("{} signed-amplitude bins \xC2\xB7 counts, not frequency", bins))
      .on_hover_text(
          "The horizontal axis is signed sample amplitude in full-scale units, not Hz. Hover a bin for its actual "
          "amplitude interval, sample count and percentage; edge bins include overloads.");
  ui.label(gui::RichText(fmt::format(
      "{} actual samples \xE2\x80\xA2 {:.2f} ms \xE2\x80\xA2 RMS {} \xE2\x80\xA2 peak {} \xE2\x80\xA2 {} beyond "
      "\xC2\xB1"
      "1 FS (edge bins)",
      m, static_cast<double>(m) / static_cast<double>(sr) * 1000.0, linear_level_text(h.rms, "dBFS"),
      linear_level_text(h.peak, "dBFS"), h.overloads)));
}

}  // namespace brimholt::analysis
