// The harmonics view.
#include "brimholt_distortion/src/ui/harmonics/harmonics_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_distortion/src/widgets/param_gesture.h"

namespace brimholt::distortion {

namespace {
// Height kept free under the bars; the bar scale is what remains of the rectangle above it.
constexpr float kLabelBand = 13.0f;  // the harmonic numbers under the bars
}  // namespace

// The lowest frequency depends on the rate: 48 kHz gives max(46.9, 50), shown as 50 Hz, while 96
// kHz gives 93.75, shown as 94 Hz.
std::string harmonics_none_hover_text(float sample_rate_hz) {
  return fmt::format(
      "Harmonics require stable periodic input in approximately {:.0f} Hz\u20132 kHz and a complete capture window. "
      "A chord/noise/silence is not assigned a fictional harmonic series.",
      lowest_analysable_fundamental_hz(sample_rate_hz));
}

std::string harmonics_series_hover_text(float f0_hz) {
  return fmt::format(
      "Input periodicity {:.1f} Hz; stereo output harmonic power relative to its fundamental (0 to \u221260 dB view). "
      "Hann-window estimate, not a laboratory THD measurement. Frequencies above Nyquist are omitted; "
      "antiphase/right-only energy is retained.",
      f0_hz);
}

void harmonics_panel(gui::Ui& ui, HarmonicsCache& cache, const echo::WaveformCapture& capture,
                     echo::WaveformSnapshot& scratch) {
  // Runs before the visibility test below, so the report keeps up with the capture even while the
  // view is clipped away.
  update_harmonics_cache(cache, capture, scratch);

  ui.label(kHarmonicsCaption);
  // The 18 lower limit leaves 5 units of bar above the 13-unit label band, so the span computed
  // below stays positive in a cramped section.
  const float height = clamp_loose(ui.available_height() - 2.0f, 18.0f, 44.0f);
  auto [rect, response] = ui.allocate_exact_size({ui.available_width(), height}, gui::Sense::hover());
  // The space is already allocated at this point, so skipping the painting does not move the
  // layout.
  if (!ui.is_rect_visible(rect)) return;
  gui::Painter painter = ui.painter_at(rect);

  // Has to return here, because the code below dereferences the report without another test.
  if (!cache.report) {
    painter.text(rect.center(), gui::Align2::center_center(), kNoPeriodicInput, gui::FontId::proportional(12.0f),
                 core::palette::kMutedText);
    response.on_hover_text(harmonics_none_hover_text(capture.sample_rate()));
    return;
  }
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  const float u = rect.width() / static_cast<float>(kHarmonicCount);
  const float base = rect.bottom() - kLabelBand;
  const float span = rect.bottom() - rect.top() - kLabelBand;
  const gui::FontId number_font = gui::FontId::proportional(9.0f);
  for (std::size_t k = 0; k < kHarmonicCount; ++k) {
    const float x = rect.left() + 2.0f + static_cast<float>(k) * u;
    // An absent level draws no bar, but its number is still painted below, so the ten columns keep
    // their places.
    if (const std::optional<float> level = cache.report->levels_db[k]) {
      // Maps -60 dB to 0 and 0 dB to 1: -15 dB gives 45 / 60 = 0.75 of the span. A harmonic
      // stronger than the fundamental is above 0 dB and stops at full height.
      const float share = clamp_loose((*level - kHarmonicsFloorDb) / -kHarmonicsFloorDb, 0.0f, 1.0f);
      painter.rect_filled(gui::Rect::from_ltrb(x, base - share * span, x + std::fmax(u - 5.0f, 1.0f), base), 2.0f,
                          accent);
    }
    painter.text({x + 0.35f * u, rect.bottom() - 1.0f}, gui::Align2::center_bottom(), fmt::format("{}", k + 1),
                 number_font, core::palette::kMutedText);
  }
  response.on_hover_text(harmonics_series_hover_text(cache.report->f0_hz));
}

}  // namespace brimholt::distortion
