// The amplitude histogram drawer.
#include "brimholt_eq/src/ui/histogram/histogram_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/extras/section_caption.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::eq {

namespace {

// Draws the histogram drawer from top to bottom in one pass per frame. The controls write straight
// into the settings, so the counting further down already uses a choice clicked in the same frame.
// The newest captured frames are then counted once per ticked channel into the caller's
// histograms, and the traces, the peak label, the tooltip and the out-of-range row all read those
// same counts. The text and geometry helpers take their data as arguments and keep nothing between
// calls.
constexpr gui::Color32 kLabelColor = core::palette::kMutedText;
constexpr float kInsetX = 4.0f;
constexpr float kInsetY = 18.0f;
// How far the edge labels keep from the plot's sides: past its outline and corner rounding.
constexpr float kEdgeLabelClearance = 6.0f;

// `r` moved the least distance that puts it inside `room` (left / top first when it is larger).
gui::Rect keep_inside(gui::Rect r, gui::Rect room) {
  gui::Vec2 d{0.0f, 0.0f};
  if (r.right() > room.right()) d.x = room.right() - r.right();
  // Tests the left edge after the shift from the right-hand test, so a rectangle wider than the
  // room ends up flush left and overhangs on the right. The vertical pair works the same way and
  // favours the top.
  if (r.left() + d.x < room.left()) d.x = room.left() - r.left();
  if (r.bottom() > room.bottom()) d.y = room.bottom() - r.bottom();
  if (r.top() + d.y < room.top()) d.y = room.top() - r.top();
  return r.translate(d);
}
constexpr float kStrokeWidth = 1.4f;

}  // namespace

std::string_view histogram_channel_label(std::uint8_t channel) {
  switch (channel) {
    case HistogramSettings::kLeft: return "L";
    case HistogramSettings::kRight: return "R";
    case HistogramSettings::kMid: return "Mid";
    default: return "Side";
  }
}

// Left, Right and Mid have fixed palette colours; Side takes the caller's accent and so follows
// the current visuals.
gui::Color32 histogram_channel_color(std::uint8_t channel, gui::Color32 accent) {
  switch (channel) {
    case HistogramSettings::kLeft: return core::palette::kSignal;
    case HistogramSettings::kRight: return core::palette::kEmphasis;
    case HistogramSettings::kMid: return core::palette::kAlert;
    default: return accent;
  }
}

std::string histogram_window_text(std::uint64_t captured, float sample_rate_hz) {
  const double seconds = static_cast<double>(captured) / static_cast<double>(sample_rate_hz);
  return fmt::format(
      "Latest {:.3f} s \u00b7 {} real samples/channel \u00b7 signed FS \u00b7 Mid=(L+R)/\u221a2, Side=(L\u2212R)/\u221a2",
      seconds, captured);
}

std::string histogram_bin_text(const AmplitudeHistogram& h, std::uint64_t bin) {
  const auto bins = static_cast<double>(h.counts.size());
  // Maps a bin number back to sample values, the inverse of histogram_bin: of 64 bins, bin 32
  // covers 0 to 0.03125.
  const double lo = static_cast<double>(bin) * 2.0 / bins - 1.0;
  const double hi = static_cast<double>(bin + 1) * 2.0 / bins - 1.0;
  // The last bin is printed with a closing square bracket because a sample of exactly +1 is
  // counted there; the others exclude their upper edge.
  const bool last = bin + 1 >= h.counts.size();
  const std::uint64_t count = bin < h.counts.size() ? h.counts[bin] : 0;
  // The share is of all frames examined, including out-of-range and non-finite ones, so the bins
  // of a channel can add up to less than 100%. The floor of 1 avoids dividing by zero on an empty
  // histogram.
  const double percent = static_cast<double>(count) * 100.0 / static_cast<double>(std::max<std::uint64_t>(h.total, 1));
  return fmt::format("{}: [{:.6f}, {:.6f}{} FS \u00b7 {} samples \u00b7 {:.3f}%", histogram_channel_label(h.channel),
                     lo, hi, last ? "]" : ")", count, percent);
}

std::string histogram_out_of_range_text(const AmplitudeHistogram& h) {
  return fmt::format("{}: <\u22121 {} \u00b7 >+1 {} \u00b7 nonfinite {}", histogram_channel_label(h.channel), h.below,
                     h.above, h.non_finite);
}

std::uint64_t histogram_peak(std::span<const AmplitudeHistogram> shown) {
  // Starts at 1 so that the vertical scale never divides by zero when every bin is empty; the peak
  // label then reads 1 as well.
  std::uint64_t peak = 1;
  for (const AmplitudeHistogram& h : shown) {
    for (const std::uint64_t c : h.counts) peak = std::max(peak, c);
  }
  return peak;
}

std::uint64_t histogram_bin_at(float x, gui::Rect inner, std::uint64_t bins) {
  // Without this exit, `bins - 1` below would wrap round to the largest integer.
  if (bins == 0) return 0;
  // In an inner rect 200 wide with 64 bins, a pointer 50 from the left gives bin 16. On the right
  // edge the result is 64, which the next line limits to 63.
  const float t = (x - inner.left()) / inner.width() * static_cast<float>(bins);
  return std::min(core::saturating_cast<std::uint64_t>(std::floor(t)), bins - 1);
}

void histogram_step_points(const AmplitudeHistogram& h, std::uint64_t peak, std::uint8_t count_scale, gui::Rect inner,
                           std::vector<gui::Vec2>& out) {
  out.clear();
  const auto bins = static_cast<float>(h.counts.size());
  const auto top = static_cast<float>(std::max<std::uint64_t>(peak, 1));
  // Adding 1 maps an empty bin to height 0 instead of the log of zero. With a peak of 99, a count
  // of 9 reaches half the height in log scale, against about 9% in linear scale.
  const float log_top = std::log(1.0f + top);
  for (std::size_t j = 0; j < h.counts.size(); ++j) {
    const auto count = static_cast<float>(h.counts[j]);
    const float f = count_scale == HistogramSettings::kLog ? std::log(1.0f + count) / log_top : count / top;
    const float y = inner.bottom() - f * inner.height();
    // Two points at one height make the flat top of a bin. Its right end shares its x with the
    // next bin's left end, so the joining line draws the vertical step; 64 bins give 128 points.
    out.push_back({inner.left() + static_cast<float>(j) / bins * inner.width(), y});
    out.push_back({inner.left() + static_cast<float>(j + 1) / bins * inner.width(), y});
  }
}

void histogram_view(gui::Ui& ui, const SpectrumAnalyzer& analyzer, HistogramSettings& settings,
                    std::array<AmplitudeHistogram, 4>& histograms, std::vector<gui::Vec2>& points) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  core::section_caption(ui, "AMPLITUDE DISTRIBUTION");

  // Controls.
  ui.horizontal_wrapped([&](gui::Ui& row) {
    if (row.selectable_label(settings.source == HistogramSettings::kInput, "Input").clicked()) {
      settings.source = HistogramSettings::kInput;
    }
    if (row.selectable_label(settings.source == HistogramSettings::kOutput, "Audible output").clicked()) {
      settings.source = HistogramSettings::kOutput;
    }
    row.separator();
    // The loop index is the channel number itself, so the order of `channels` has to match the
    // Channel enum.
    for (std::uint8_t c = 0; c < 4; ++c) row.toggle_value(&settings.channels[c], histogram_channel_label(c));
    row.separator();
    if (row.selectable_label(settings.count_scale == HistogramSettings::kLinear, "Linear count").clicked()) {
      settings.count_scale = HistogramSettings::kLinear;
    }
    if (row.selectable_label(settings.count_scale == HistogramSettings::kLog, "Log count").clicked()) {
      settings.count_scale = HistogramSettings::kLog;
    }
    row.separator();
    gui::ComboBox::from_id(gui::Id("eq-histogram-bins"))
        .selected_text(fmt::format("{} bins", settings.bins))
        .show_ui(row, [&](gui::Ui& list) {
          for (const std::uint64_t b : HistogramSettings::kBinChoices) {
            if (list.selectable_label(settings.bins == b, fmt::format("{}", b)).clicked()) settings.bins = b;
          }
        });
  });

  const std::uint64_t captured = analyzer.captured();
  ui.label(histogram_window_text(captured, analyzer.sample_rate_hz())).on_hover_text(kHistogramWindowHoverText);

  // The space is claimed before checking for data, so the plot keeps its height while the waiting
  // text is shown.
  auto [plot, response] = ui.allocate_exact_size({ui.available_width(), kHistogramPlotHeight}, gui::Sense::hover());
  const gui::Painter painter = ui.painter_at(plot);
  core::plot_grid(painter, plot);
  // Texts stay inside the plot: the edge labels, centred on the inner rect's edges, are
  // moved in just far enough to clear the plot's outline and rounded corners.
  gui::Painter text_painter = painter;

  // Leaves before any counting, so the histograms keep their earlier contents and the out-of-range
  // row is not drawn.
  if (captured == 0 || !analyzer.capture_ok()) {
    text_painter.text(plot.center(), gui::Align2::center_center(), kHistogramWaitingText,
                      gui::FontId::proportional(12.0f), kLabelColor);
    return;
  }

  // The real frames are the newest `captured` of the analyser's window.
  const std::span<const CaptureFrame> frames =
      analyzer.frames().last(std::min<std::size_t>(captured, analyzer.frames().size()));
  std::size_t shown = 0;
  for (std::uint8_t c = 0; c < 4; ++c) {
    // Results are packed at the front: with just R and Side ticked, they fill entries 0 and 1. An
    // entry's position therefore does not tell its channel; colours and labels go by the `channel`
    // field that count_amplitudes sets.
    if (settings.channels[c]) count_amplitudes(frames, c, settings.source, settings.bins, histograms[shown++]);
  }
  const std::span<const AmplitudeHistogram> hs(histograms.data(), shown);
  // One peak is shared by the shown channels, so their trace heights can be compared directly.
  const std::uint64_t peak = histogram_peak(hs);
  const gui::Rect inner = plot.shrink2({kInsetX, kInsetY});

  gui::Painter trace_painter = painter;
  for (const AmplitudeHistogram& h : hs) {
    // A single point buffer serves the traces in turn; each call clears it and refills it for the
    // next histogram.
    histogram_step_points(h, peak, settings.count_scale, inner, points);
    trace_painter.line(points, {kStrokeWidth, histogram_channel_color(h.channel, accent)});
  }

  const gui::FontId label_font = gui::FontId::proportional(10.0f);
  const gui::Rect label_room = plot.shrink2({kEdgeLabelClearance, 2.0f});
  for (const auto& [x, text] :
       {std::pair{inner.left(), std::string_view("\u22121 FS")}, std::pair{inner.center().x, std::string_view("0")},
        std::pair{inner.right(), std::string_view("+1 FS")}}) {
    // A label 30 wide centred on the inner left edge, 4 inside the plot, would begin 11 outside
    // it; keep_inside moves it to 6 inside.
    const gui::Rect centred =
        gui::Align2::center_bottom().anchor_size({x, label_room.bottom()}, text_painter.text_size(text, label_font));
    text_painter.text(keep_inside(centred, label_room).min, gui::Align2::left_top(), text, label_font, kLabelColor);
  }
  const std::string peak_text = fmt::format("{} samples / bin (top)", peak);
  text_painter.text(label_room.left_top(), gui::Align2::left_top(), peak_text, label_font, kLabelColor);

  // The bin lookup must use the same bin count as the counting above. `settings.bins` is not
  // changed between the two, so the hovered bin matches the drawn step, and the tooltip gives one
  // line per shown channel.
  if (const auto p = response.hover_pos(); p && inner.contains(*p) && shown > 0) {
    const std::uint64_t bin = histogram_bin_at(p->x, inner, settings.bins);
    ui.ctx().show_tooltip([&](gui::Ui& tip) {
      for (const AmplitudeHistogram& h : hs) {
        tip.colored_label(histogram_channel_color(h.channel, accent), histogram_bin_text(h, bin));
      }
    });
  }

  // Samples outside -1 to +1 and non-finite ones have no place in the traces, so this row is where
  // they become visible.
  ui.horizontal_wrapped([&](gui::Ui& row) {
    for (const AmplitudeHistogram& h : hs) {
      row.colored_label(histogram_channel_color(h.channel, accent), histogram_out_of_range_text(h));
    }
  });
}

}  // namespace brimholt::eq
