// The output footer.
#include "brimholt_core/src/design/output_footer.h"

#include <atomic>
#include <cmath>

#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/loudness_format.h"
#include "brimholt_core/src/design/palette.h"

namespace brimholt::core {

namespace {

constexpr Color kTrack = Color::from_rgb(20, 23, 40);
constexpr Color kOver = palette::kAlert;

struct FooterLayout {
  gui::Vec2 caption_pos;
  gui::Align2 caption_anchor;
  gui::FontId caption_font;
  gui::Vec2 value_pos;
  gui::Align2 value_anchor;
  gui::FontId value_font;
  float bars_left;
  float first_bar_top;
  float pitch;
  float thickness;
};

FooterLayout layout_for(gui::Rect r) {
  const float cy = r.center().y;
  if (r.height() < kFooterTallHeight) {
    return {{r.left() + 16.0f, cy},
            gui::Align2::left_center(),
            gui::FontId::proportional(11.0f),
            {r.left() + 80.0f, cy},
            gui::Align2::left_center(),
            gui::FontId::monospace(11.0f),
            r.left() + 180.0f,
            cy - 7.0f,
            9.0f,
            5.0f};
  }
  return {{r.left() + 24.0f, r.top() + 17.0f},
          gui::Align2::left_top(),
          gui::FontId::proportional(15.0f),
          {r.left() + 24.0f, r.top() + 40.0f},
          gui::Align2::left_top(),
          gui::FontId::proportional(18.0f),
          r.left() + 190.0f,
          r.top() + 20.0f,
          20.0f,
          10.0f};
}

}  // namespace

std::string output_footer_text(float left, float right) {
  return format_loudness(std::fmax(left, right)) + " dBTP";  // fmax ignores a NaN side
}

float output_footer_fraction(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return std::fmin(std::fmax((v + 60.0f) / 60.0f, 0.0f), 1.0f);
}

void output_footer(gui::Ui& ui, gui::Rect rect, const MeterReadout& readout) {
  const Color accent = ui.visuals().selection.stroke.color;
  const float left = readout.true_peak_left.load(std::memory_order_relaxed);
  const float right = readout.true_peak_right.load(std::memory_order_relaxed);
  gui::Painter painter = ui.painter();
  paint_backdrop(painter, rect, rect.height() / 2.0f, accent, accent);

  const FooterLayout l = layout_for(rect);
  painter.text(l.caption_pos, l.caption_anchor, "OUTPUT", l.caption_font, palette::kText);
  painter.text(l.value_pos, l.value_anchor, output_footer_text(left, right), l.value_font, palette::kMutedText);

  const float bx = l.bars_left;
  const float ex = bx + std::fmax(rect.right() - 24.0f - bx, 1.0f);
  const float peaks[2] = {left, right};
  for (int k = 0; k < 2; ++k) {
    const float top = l.first_bar_top + static_cast<float>(k) * l.pitch;
    const float bottom = top + l.thickness;
    const float level_x = bx + output_footer_fraction(peaks[k]) * (ex - bx);
    painter.rect_filled(gui::Rect::from_ltrb(bx, top, ex, bottom), 5.0f, kTrack);
    painter.rect_filled(gui::Rect::from_ltrb(bx - 3.0f, top - 3.0f, level_x + 3.0f, bottom + 3.0f), 8.0f,
                        accent.scaled(0.1f));
    if (level_x > bx)
      painter.rect_filled(gui::Rect::from_ltrb(bx, top, level_x, bottom), 5.0f, peaks[k] > 0.0f ? kOver : accent);
  }

  ui.interact(rect, ui.id().with("measured-output-footer"), gui::Sense::hover())
      .on_hover_text("Delivered stereo true peak \u00b7 dBTP \u00b7 output scale \u221260 to 0 dBTP; independent L/R");
}

}  // namespace brimholt::core
