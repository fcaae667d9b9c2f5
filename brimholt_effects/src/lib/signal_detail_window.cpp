// The signal-detail view: lane plots, the display threshold and the detector window.
#include "brimholt_effects/src/lib/signal_detail_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/extras/line_drag.h"
#include "brimholt_effects/src/lib/decimal_text.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::effects {

namespace {

constexpr gui::Color32 kAlignedInput = gui::Color32::from_rgb(0x90, 0xa3, 0xb8);
constexpr gui::Color32 kDifference = gui::Color32::from_rgb(0xfb, 0x92, 0x70);
constexpr gui::Color32 kViolet = gui::Color32::from_rgb(0x95, 0x4d, 0xff);
constexpr gui::Color32 kAmber = gui::Color32::from_rgb(0xf2, 0xc7, 0x6f);
constexpr gui::Color32 kGrey = gui::Color32::from_rgb(0x9d, 0xa3, 0xaf);
constexpr gui::Color32 kThreshold = kAmber;

constexpr float kLaneWidth = 1.5f;
constexpr float kThresholdWidth = 1.0f;
constexpr float kThresholdCaptionSize = 11.0f;
constexpr gui::Vec2 kThresholdCaptionOffset{8.0f, 6.0f};
constexpr float kDetectorPlotHeight = 170.0f;
constexpr gui::Vec2 kWindowSize{900.0f, 280.0f};
// Dividing by the last index rather than the length puts the final sample exactly on the plot's
// right edge.
constexpr std::size_t kLastIndex = SignalLanes::kLength - 1;

constexpr std::string_view kSectionTitle = "LIVE AUDIO / ADDED & REMOVED";
constexpr std::string_view kWindowButton = "Signal detail";
constexpr std::string_view kWindowTitle = "Signal detail / detector & envelope lanes";
// The outer index is the channel; the inner order must match the audio lanes of that channel and
// the channel_colors array, since all three are paired by position.
constexpr std::array<std::array<std::string_view, 3>, 2> kChannelLabels{{
    {"Aligned input L", "Delivered output L", "Difference L"},
    {"Aligned input R", "Delivered output R", "Difference R"},
}};

// The draggable threshold pair of one lane plot and its caption.
void display_threshold(gui::Ui& ui, gui::Rect plot, const plugin::FloatParam& threshold,
                       const plugin::ParamSetter& setter) {
  // Derived from the surrounding UI's id, so plots drawn under different ids keep separate drags.
  const gui::Id id = ui.id().with("display-threshold");
  // Read once: the lines and caption show this level; an edit shows from the next frame.
  const float level_db = threshold.value();
  // The plain values at both ends of the normalised range limit the drag to what the parameter can
  // hold.
  const float min_db = threshold.preview_plain(0.0f);
  const float max_db = threshold.preview_plain(1.0f);
  // The same scale as in lane_points, so a threshold line lies where a sample of that amplitude is
  // drawn.
  const float scale = kFullScaleFraction * plot.height();

  const auto edit = core::threshold_line_drag(ui, id, plot, level_db, scale, min_db, max_db);
  if (edit) {
    // One frame may report more than one of these flags. The order keeps the begin ahead of the
    // value and the value ahead of the end, so a drag spanning many frames stays one gesture.
    if (edit->started) setter.begin_set_parameter(threshold);
    if (edit->has_value) setter.set_parameter_normalized(threshold, threshold.preview_normalized(edit->value));
    if (edit->finished) setter.end_set_parameter(threshold);
  }

  gui::Painter p = ui.painter_at(plot);
  const float centre = (plot.top() + plot.bottom()) / 2.0f;
  // Converts decibels to amplitude: 0 dB gives 1, -20 dB gives 0.1. The two lines lie this far
  // above and below the centre because samples swing both ways.
  const float offset = std::pow(10.0f, level_db / 20.0f) * scale;
  const gui::Stroke stroke(kThresholdWidth, kThreshold);
  p.line_segment({plot.left(), centre - offset}, {plot.right(), centre - offset}, stroke);
  p.line_segment({plot.left(), centre + offset}, {plot.right(), centre + offset}, stroke);
  p.text(plot.min + kThresholdCaptionOffset, gui::Align2::left_top(),
         "Drag threshold \u00b7 " + one_decimal(level_db) + " dBFS", gui::FontId::monospace(kThresholdCaptionSize),
         kThreshold);
}

// The six lanes of one group (audio or detectors) of the copied frames, each oldest first.
std::vector<std::vector<float>> lane_samples(std::span<const SignalLanes::Frame> frames,
                                             std::array<float, SignalLanes::kLaneCount> SignalLanes::Frame::*group) {
  // Turns frames of lanes into lanes of frames, as the plots need one contiguous run per lane. The
  // member pointer picks the group, so the audio and the detector arrays share this code.
  std::vector<std::vector<float>> lanes(SignalLanes::kLaneCount, std::vector<float>(frames.size()));
  for (std::size_t k = 0; k < frames.size(); ++k)
    for (std::size_t i = 0; i < SignalLanes::kLaneCount; ++i) lanes[i][k] = (frames[k].*group)[i];
  return lanes;
}

}  // namespace

std::vector<gui::Vec2> lane_points(std::span<const float> samples, gui::Rect plot, std::size_t first, std::size_t end) {
  std::vector<gui::Vec2> points;
  // The axis spans kLength samples, so later ones have no place on it, and the sample count guards
  // against reading past a shorter lane.
  end = std::min({end, SignalLanes::kLength, samples.size()});
  // Handles an empty lane and a reversed range. It must come before the reserve, where the
  // unsigned end - first would wrap to a huge size.
  if (end <= first) return points;
  points.reserve(end - first);
  const float centre = (plot.top() + plot.bottom()) / 2.0f;
  const float scale = kFullScaleFraction * plot.height();
  for (std::size_t k = first; k < end; ++k) {
    const float s = samples[k];
    // A NaN would pass through std::clamp unchanged and an infinity would look like a loud sample,
    // so both are drawn on the centre line. Finite peaks stop at kSamplePin.
    const float pinned = std::isfinite(s) ? std::clamp(s, -kSamplePin, kSamplePin) : 0.0f;
    // x follows the absolute index k, not k - first, so a partial range is drawn in its own place
    // on the full axis.
    const float x = plot.left() + plot.width() * static_cast<float>(k) / static_cast<float>(kLastIndex);
    points.push_back({x, centre - pinned * scale});
  }
  return points;
}

std::string lane_span_text(std::uint32_t rate_hz) {
  // A rate of 0 is replaced by 1 to avoid dividing by zero. At 48000 Hz, 2048000 / 48000 is 42.67
  // and shows as "42.7 ms".
  const float rate = rate_hz == 0 ? 1.0f : static_cast<float>(rate_hz);
  return "Full-rate audio \u00b7 " + one_decimal(2048000.0f / rate) + " ms \u00b7 \u00b11 = 0 dBFS";
}

// Takes a fixed 112 off the height and gives each of the two channels half of the rest: 400 gives
// 144. From 232 downwards the result stays at 60, so the plots may then need more than the given
// height.
float channel_plot_height(float height_pt) { return std::fmax((height_pt - 112.0f) * 0.5f, 60.0f); }

void lane_group(gui::Ui& ui, std::span<const std::vector<float>> lanes, std::span<const std::string_view> labels,
                std::span<const gui::Color32> colors, const plugin::FloatParam* threshold,
                const plugin::ParamSetter& setter, float plot_height_pt) {
  ui.horizontal_wrapped([&](gui::Ui& legend) {
    // The legend does not depend on the lanes, so the labels still appear in a frame that has no
    // samples.
    const std::size_t n = std::min(labels.size(), colors.size());
    for (std::size_t i = 0; i < n; ++i) legend.label(gui::RichText(labels[i]).color(colors[i]));
  });

  // Keeps the plot at least 1 wide when the layout has no room left.
  const float width = std::fmax(ui.available_width(), 1.0f);
  const gui::Rect plot = ui.allocate_exact_size({width, plot_height_pt}, gui::Sense::hover()).first;
  gui::Painter painter = ui.painter_at(plot);
  core::plot_grid(painter, plot);

  // Curves pair lane, label and colour by index, so the shortest list sets the limit. With no
  // lanes just the grid is drawn.
  const std::size_t drawn = std::min({labels.size(), lanes.size(), colors.size()});
  for (std::size_t i = 0; i < drawn; ++i) {
    const auto points = lane_points(lanes[i], plot, 0, SignalLanes::kLength);
    painter.line(points, gui::Stroke(kLaneWidth, colors[i]));
  }

  // Comes after the curves so that the threshold lines and caption lie on top of them. A null
  // threshold leaves the plot without either.
  if (threshold) display_threshold(ui, plot, *threshold, setter);
}

void signal_detail_window(const SignalLanes& lanes, gui::Ui& ui, std::span<const std::string_view> detector_labels,
                          const plugin::FloatParam* threshold, const plugin::ParamSetter& setter, float height_pt) {
  const gui::Id window_id = ui.id().with("signal-detail-window");
  // The open state lives in the GUI memory between frames and starts as closed. This local copy is
  // changed during the frame and stored again at the end.
  bool open = ui.memory().get_or<bool>(window_id, false);
  const gui::Color32 accent = ui.visuals().selection.stroke.color;

  ui.horizontal([&](gui::Ui& row) {
    const std::string span = lane_span_text(lanes.sample_rate());
    row.label(gui::RichText(kSectionTitle).color(accent)).on_hover_ui([&span](gui::Ui& tip) {
      gui::Label(gui::RichText(span)).selectable(false).show(tip);
      gui::Label(gui::RichText("Aligned input, delivered output and their signed difference share the same "
                               "full-scale amplitude."))
          .selectable(false)
          .show(tip);
    });
    row.with_layout(gui::Layout::right_to_left(gui::Align::Center), [&](gui::Ui& right) {
      // The toggle acts on the local copy, which is tested further down, so the window follows the
      // click in the same frame.
      if (right.button(kWindowButton).clicked()) open = !open;
    });
  });

  // One copy of the newest samples per frame; when the writer overtook it, the plots stay
  // empty for this frame.
  std::vector<SignalLanes::Frame> frames(SignalLanes::kLength);
  // Both the channel plots and the detector window read from this copy, so they show the same
  // stretch of time. Without a result the frames are not used.
  const bool copied = lanes.read_latest(frames).has_value();
  const auto audio = copied ? lane_samples(frames, &SignalLanes::Frame::audio) : std::vector<std::vector<float>>();

  const std::array<gui::Color32, 3> channel_colors{kAlignedInput, accent, kDifference};
  const float channel_height = channel_plot_height(height_pt);
  for (std::uint64_t c = 0; c < 2; ++c) {
    // Both channels run the same code, so each needs its own id scope; otherwise their threshold
    // drags would share one id.
    ui.push_id(c, [&](gui::Ui& block) {
      // Lanes 0 to 2 belong to the first channel and 3 to 5 to the second. The empty case is split
      // off because taking a subspan of three from an empty span is out of range.
      const std::span<const std::vector<float>> channel =
          audio.empty() ? std::span<const std::vector<float>>() : std::span(audio).subspan(3 * c, 3);
      lane_group(block, channel, kChannelLabels[c], channel_colors, threshold, setter, channel_height);
    });
  }

  if (open) {
    const std::array<gui::Color32, SignalLanes::kLaneCount> detector_colors{kAlignedInput, kViolet,     accent,
                                                                            kAmber,        kDifference, kGrey};
    gui::Window(std::string(kWindowTitle))
        .id(window_id)
        .open(&open)
        .default_size(kWindowSize)
        .show(ui, [&](gui::Ui& body) {
          // Built inside the window's body, so a closed window costs no second rearrangement of
          // the frames.
          const auto detectors =
              copied ? lane_samples(frames, &SignalLanes::Frame::detectors) : std::vector<std::vector<float>>();
          lane_group(body, detectors, detector_labels, detector_colors, threshold, setter, kDetectorPlotHeight);
          body.label(
              "Diagnostic lanes use the units in their labels; detectors and envelopes are not audio "
              "differences.");
        });
  }

  // Stored last because the window also holds a pointer to open; an earlier store would lose a
  // change made through it.
  ui.memory().insert<bool>(window_id, open);
}

}  // namespace brimholt::effects
