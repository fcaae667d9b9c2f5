// The Advanced window's body, the true-peak meter and the clip-transfer view.
#include "brimholt_distortion/src/ui/mod/side_panels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_distortion/src/ui/equalizer/eq_curve_editor.h"
#include "brimholt_distortion/src/ui/mod/crossover_limits.h"
#include "brimholt_distortion/src/widgets/param_drag_field.h"
#include "brimholt_distortion/src/widgets/param_gesture.h"
#include "framework/gui/widgets.h"

namespace brimholt::distortion {

namespace {

// Draws the Advanced window's controls, the true-peak meter and the clip-transfer plot anew on
// each call from the parameters, view state and meter readout passed in. Edits go out through the
// parameter setter, while the residual checkbox writes straight into the view state. The meter and
// the plot reserve their rectangle before testing whether it is visible, so the layout stays the
// same when painting is skipped. Tick labels and bars take their height from one mapping, which
// keeps them aligned.
constexpr float kScaleFloorDb = -48.0f;
constexpr std::array<float, 5> kTruePeakTicks = {0.0f, -6.0f, -12.0f, -24.0f, -48.0f};
constexpr float kBarWidth = 13.0f;

constexpr std::string_view kDeltaNote =
    "Delta includes Mix and Output; Bypass takes precedence. Input trims the wet path only.";
constexpr std::string_view kCrossoverNote =
    "Complementary broad one-pole bands, not steep or linear-phase crossovers. Band Drive offsets main Drive. All "
    "disabled bands reconstruct the input.";
constexpr std::string_view kProcessingNote =
    "Host-rate processing \u00b7 no oversampling or alias-free claim \u00b7 0-sample PDC \u00b7 causal IIR phase. Warm "
    "retains the original model stages and Drive/Tone/Output meanings.";

void small_note(gui::Ui& ui, std::string_view text) { gui::Label(gui::RichText(text).small()).wrap(true).show(ui); }

}  // namespace

float true_peak_y(float dbtp, float y0, float y1) noexcept {
  // The fraction is (dbtp + 48) / 48, so -12 dBTP gives 36 / 48 = 0.75 and lands three quarters of
  // the way up from y1. Minus infinity clamps to 0, and so does NaN because the fmax in
  // clamp_loose drops it.
  return y1 - clamp_loose((dbtp - kScaleFloorDb) / -kScaleFloorDb, 0.0f, 1.0f) * (y1 - y0);
}

void advanced_window_body(gui::Ui& ui, const plugin::ParamSetter& setter, const DistortionParams& params,
                          DistortionViewState& view, float sample_rate_hz) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  ui.heading("Routing & capture");
  core::toggle_button(ui, setter, params.delta, accent);
  ui.checkbox(&view.show_residual, kResidualCheckbox);
  small_note(ui, kDeltaNote);

  ui.separator();
  ui.heading("Crossovers");
  const EffectiveCrossovers effective =
      effective_crossovers(sample_rate_hz, params.crossover_low.value(), params.crossover_high.value());
  // The limits are rebuilt on each call from both crossovers and the sample rate, so an edit in
  // one field can move the range of the other.
  const CrossoverFieldLimits limits = crossover_field_limits(sample_rate_hz, effective);
  ui.horizontal([&](gui::Ui& row) {
    row.label("Low / Mid");
    param_drag_field(row, setter, params.crossover_low, limits.low_min, limits.low_max, 2.0f, " Hz");
    row.label("Mid / High");
    param_drag_field(row, setter, params.crossover_high, limits.high_min, limits.high_max, 10.0f, " Hz");
  });
  small_note(ui, kCrossoverNote);

  ui.separator();
  ui.heading("EQ band settings");
  eq_band_settings(ui, view.eq, setter, params, sample_rate_hz);

  ui.separator();
  small_note(ui, kProcessingNote);
}

void true_peak_panel(gui::Ui& ui, const core::MeterReadout& readout, float height) {
  auto [rect, response] = ui.allocate_exact_size({ui.available_width(), std::fmax(height, 0.0f)}, gui::Sense::hover());
  response.on_hover_text(kTruePeakHoverText);
  if (!ui.is_rect_visible(rect)) return;
  gui::Painter painter = ui.painter_at(rect);
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  const float y0 = rect.top() + 22.0f;
  const float y1 = rect.bottom() - 25.0f;

  const gui::FontId tick_font = gui::FontId::proportional(12.0f);
  for (const float tick : kTruePeakTicks) {
    painter.text({rect.right(), true_peak_y(tick, y0, y1)}, gui::Align2::right_center(), fmt::format("{}", tick),
                 tick_font, core::palette::kMutedText);
  }
  // Each channel is loaded once into a local, so a bar's height and colour come from the same
  // reading. Relaxed loads set no order between the two, so left and right may belong to different
  // meter updates.
  const float values[2] = {readout.true_peak_left.load(std::memory_order_relaxed),
                           readout.true_peak_right.load(std::memory_order_relaxed)};
  const gui::FontId small_font = gui::FontId::proportional(10.0f);
  for (int j = 0; j < 2; ++j) {
    const float x = rect.left() + 5.0f + 20.0f * static_cast<float>(j);
    const float yv = true_peak_y(values[j], y0, y1);
    painter.rect_filled(gui::Rect::from_ltrb(x, y0, x + kBarWidth, y1), 3.0f, core::palette::kGridLine);
    if (yv < y1) {  // an empty scale (-48 dBTP and below, silence) draws no bar
      // The faint halo reaches 4 px past the bar and is painted first, so the bar and then its 3
      // px stripe lie on top of it.
      painter.rect_filled(gui::Rect::from_ltrb(x - 4.0f, yv - 4.0f, x + kBarWidth + 4.0f, y1 + 4.0f), 5.0f,
                          accent.scaled(0.07f));
      // Anything over 0 dBTP is pinned to the top, so +2 and 0 give bars of equal height and only
      // the alert colour tells them apart. Exactly 0 keeps the accent.
      painter.rect_filled(gui::Rect::from_ltrb(x, yv, x + kBarWidth, y1), 3.0f,
                          values[j] > 0.0f ? core::palette::kAlert : accent);
      painter.rect_filled(gui::Rect::from_ltrb(x, yv, x + 3.0f, y1), 2.0f, accent.scaled(0.45f));
    }
    painter.text({x + kBarWidth / 2.0f, rect.top()}, gui::Align2::center_top(), j == 0 ? "L" : "R", small_font,
                 core::palette::kMutedText);
  }
  painter.text({rect.center().x, rect.bottom()}, gui::Align2::center_bottom(), "dBTP", small_font,
               core::palette::kMutedText);
}

void clip_transfer_panel(gui::Ui& ui, const DistortionParams& params) {
  ui.label(kClipCaption);
  // The available height is read after the caption was laid out, so the plot takes what is left
  // below it, less 2 px and never under 10 px.
  auto [rect, response] = ui.allocate_exact_size({ui.available_width(), std::fmax(ui.available_height() - 2.0f, 10.0f)},
                                                 gui::Sense::hover());
  response.on_hover_text(kClipHoverText);
  if (!ui.is_rect_visible(rect)) return;
  gui::Painter painter = ui.painter_at(rect);
  core::plot_grid(painter, rect);
  const DistortionModel model = model_from_index(params.model.value());
  const DistortionCharacter character = character_from_index(params.character.value());
  const auto points = transfer_curve_points(rect, static_cast<std::uint32_t>(model), character_constants(character));
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  // The same points are stroked twice, wide and faint and then thin, which gives the curve its
  // glow.
  painter.line(points, {6.0f, accent.scaled(0.12f)});
  painter.line(points, {1.7f, accent});
}

}  // namespace brimholt::distortion
