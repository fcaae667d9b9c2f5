// The detection and correction display.
#include "brim_tune/src/editor/pitch_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::tune {
namespace {

// Turns one pitch snapshot into texts and draws them, keeping the arithmetic apart from the
// painting. pitch_display asks pitch_texts for the strings and the correction in cents; an empty
// result selects the dash view, otherwise the texts go at fixed offsets from the top and the cents
// bar at fixed offsets from the bottom. Ticks and marker share cents_bar_x, so they stay on one
// scale.
constexpr float kTicks[] = {-100.0f, -50.0f, 0.0f, 50.0f, 100.0f};

// Inverse of the formula in note_number before rounding, so fractional notes work: 69.5 gives 440
// * 2^(0.5/12), about 452.9 Hz.
float note_frequency(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

}  // namespace

std::int32_t note_number(float hz) {
  // The floor of 1 Hz keeps log2 away from 0 and negative input; 1 Hz itself gives about -36.4, so
  // the result can be negative, here -36.
  return core::saturating_cast<std::int32_t>(std::round(12.0f * std::log2(std::max(hz, 1.0f) / 440.0f) + 69.0f));
}

std::string note_text(float hz) {
  const std::int32_t n = note_number(hz);
  // In C++ the remainder takes the sign of n, so -1 % 12 is -1; adding 12 and reducing again gives
  // 11, a valid index into the names.
  const std::int32_t pitch_class = ((n % 12) + 12) % 12;
  return fmt::format("{}{}", kPitchClassNames[static_cast<std::size_t>(pitch_class)], n / 12 - 1);
}

std::optional<PitchTexts> pitch_texts(const PitchSnapshot& s) {
  if (!s.input_hz) return std::nullopt;
  const float g = *s.input_hz;
  // Without a prediction the input stands in for it, so the ratio is 1 and the correction reads 0
  // cents.
  const float p = s.predicted_hz.value_or(g);
  PitchTexts t;
  // Positive when the prediction lies above the input. Both must be above 0, which pitch_snapshot
  // ensures for a pitch that is present.
  t.cents = 1200.0f * std::log2(p / g);
  t.note = note_text(g);
  t.input = fmt::format("Input {:.1f} Hz  \u2192  predicted {:.1f} Hz", g, p);
  t.correction = fmt::format("Correction {:+.1f} cents", t.cents);
  if (s.target_note) t.target_path = fmt::format("Target path {:.1f} Hz", note_frequency(*s.target_note));
  return t;
}

std::string_view no_pitch_text(const PitchSnapshot& s) { return s.engaged ? kHoldingText : kNoPitchText; }

gui::Rect cents_bar_rect(gui::Rect area) {
  // The bar is 82 px high and ends 30 px above the area's bottom, which leaves room for the
  // caption.
  return gui::Rect::from_ltrb(area.left() + 24.0f, area.bottom() - 112.0f, area.right() - 24.0f, area.bottom() - 30.0f);
}

float cents_bar_x(gui::Rect bar, float cents) {
  const float c = std::clamp(cents, -kCentsLimit, kCentsLimit);
  // In a bar 440 px wide, 50 cents lies 100 px right of the centre and the 100-cent limit 200 px,
  // so 20 px stay free at either end.
  return bar.center().x + c * bar.width() / kCentsBarSpan;
}

void pitch_display(gui::Ui& ui, const PitchSnapshot& snapshot, core::Color primary) {
  const gui::Response response = ui.allocate_response(ui.available_size(), gui::Sense::hover());
  const gui::Rect r = response.rect;
  gui::Painter painter = ui.painter_at(r);
  const float cx = r.center().x;
  const std::optional<PitchTexts> texts = pitch_texts(snapshot);
  if (!texts) {
    const float cy = r.center().y;
    painter.text({cx, cy - 45.0f}, gui::Align2::center_center(), kNoPitchMark, gui::FontId::monospace(84.0f), primary);
    painter.text({cx, cy + 45.0f}, gui::Align2::center_center(), no_pitch_text(snapshot),
                 gui::FontId::proportional(26.0f), core::palette::kMutedText);
  } else {
    const float y0 = r.top();
    painter.text({cx, y0 + 56.0f}, gui::Align2::center_center(), texts->note, gui::FontId::monospace(84.0f), primary);
    painter.text({cx, y0 + 134.0f}, gui::Align2::center_center(), texts->input, gui::FontId::monospace(20.0f),
                 core::palette::kText);
    painter.text({cx, y0 + 174.0f}, gui::Align2::center_center(), texts->correction, gui::FontId::monospace(28.0f),
                 primary);
    if (texts->target_path)
      painter.text({cx, y0 + 211.0f}, gui::Align2::center_center(), *texts->target_path, gui::FontId::monospace(16.0f),
                   core::palette::kMutedText);

    const gui::Rect bar = cents_bar_rect(r);
    core::plot_grid(painter, bar);
    for (const float v : kTicks) {
      const float x = cents_bar_x(bar, v);
      painter.line_segment({x, bar.top() + 8.0f}, {x, bar.bottom() - 18.0f},
                           gui::Stroke(1.0f, core::palette::kGridLine));
      painter.text({x, bar.bottom() - 2.0f}, gui::Align2::center_bottom(), fmt::format("{:+.0f}", v),
                   gui::FontId::monospace(12.0f), core::palette::kMutedText);
    }
    // Ticks run from 8 px below the top to 18 px above the bottom, so their middle is 5 px above
    // the bar's centre.
    const float my = bar.center().y - 5.0f;
    const float mx = cents_bar_x(bar, texts->cents);
    painter.line_segment({bar.center().x, my}, {mx, my}, gui::Stroke(5.0f, primary));
    painter.circle_filled({mx, my}, 8.0f, primary);
    painter.text({cx, r.bottom()}, gui::Align2::center_bottom(), kCentsBarCaption, gui::FontId::proportional(13.0f),
                 core::palette::kMutedText);
  }
  // Placed after both branches, so the hover text is there with or without a pitch.
  gui::Response hover = response;
  hover.on_hover_text(kPitchDisplayHoverText);
}

}  // namespace brimholt::tune
