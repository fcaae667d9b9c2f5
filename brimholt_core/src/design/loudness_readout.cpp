// The loudness and true-peak readout.
#include "brimholt_core/src/design/loudness_readout.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_format.h"
#include "brimholt_core/src/design/palette.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::core {

namespace {

// Shows the meter's loudness and true-peak values and offers a reset, either as a compact row
// fitted to a given rectangle or as a framed panel in the normal layout. Both forms begin by
// loading the shared atomics into a Values object, format and colour from that copy alone, and end
// with the Reset button, whose click raises a request on the same readout. The compact row also
// measures its finished strings to find one text scale before it paints anything.
constexpr Color kHot = palette::kAlert;
constexpr Color kWarm = Color::from_rgb(242, 199, 111);
constexpr Color kLabel = palette::kMutedText;
constexpr float kGridUnits = 460.0f;

// One frame's values, each word loaded once.
struct Values {
  // The loads are relaxed and separate, so the values may stem from different meter updates; that
  // is enough for display. Text and colour drawn from one object still agree within the frame.
  float momentary;
  float short_term;
  float integrated;
  float peak_left;
  float peak_right;
  float peak_max;

  explicit Values(const MeterReadout& r)
      : momentary(r.momentary.load(std::memory_order_relaxed)),
        short_term(r.short_term.load(std::memory_order_relaxed)),
        integrated(r.integrated.load(std::memory_order_relaxed)),
        peak_left(r.true_peak_left.load(std::memory_order_relaxed)),
        peak_right(r.true_peak_right.load(std::memory_order_relaxed)),
        peak_max(r.true_peak_max.load(std::memory_order_relaxed)) {}

  // Appends the unit whatever the value, so a NaN reads as the dash followed by LUFS, unlike
  // format_loudness_lufs.
  std::string integrated_text() const { return format_lufs(integrated) + " LUFS"; }
  // Peaks carry a forced sign, for example "-1.2 / +0.3".
  std::string peak_text() const { return format_loudness(peak_left) + " / " + format_loudness(peak_right); }
};

Color accent_of(const gui::Ui& ui) { return ui.visuals().selection.stroke.color; }

// The compact row's grid (units of the 460-unit row) and type.
constexpr float kCellStart[4] = {0.0f, 82.0f, 164.0f, 276.0f};
constexpr float kCellWidth[4] = {82.0f, 82.0f, 112.0f, 132.0f};
// Label-to-value distances in points at full text size; they follow the text scale, not the grid
// unit.
constexpr float kCellOffset[4] = {17.0f, 17.0f, 17.0f, 23.0f};
constexpr std::string_view kCellLabel[4] = {"M", "S", "I", "TP"};
constexpr float kTextSize = 12.0f;
constexpr float kResetTextSize = 11.0f;
constexpr float kCellGap = 4.0f;  // kept free at a cell's right end
constexpr float kResetWidth = 46.0f;

}  // namespace

float readout_text_scale(const gui::FontSystem& fonts, float cell_unit, const std::string& momentary,
                         const std::string& short_term, const std::string& integrated, const std::string& peaks) {
  const gui::FontId mono = gui::FontId::monospace(kTextSize);
  const std::string* values[4] = {&momentary, &short_term, &integrated, &peaks};
  // Lower bounds for the measured widths, so a reading going from "-9.9" to "-10.0" does not make
  // the whole row change size.
  static const std::string kNarrowest[4] = {"-00.0", "-00.0", "-00.0 LUFS", "-00.0 / -00.0"};
  float scale = 1.0f;
  for (int i = 0; i < 4; ++i) {
    const float value = std::max(fonts.text_size(*values[i], mono).x, fonts.text_size(kNarrowest[i], mono).x);
    const float label = fonts.text_size(kCellLabel[i], gui::FontId::proportional(kTextSize)).x;
    // The value starts at the fixed offset, so a label narrower than that takes up the offset,
    // while a wider one counts with its own width.
    const float needed = std::max(kCellOffset[i], label) + value;
    const float room = kCellWidth[i] * cell_unit - kCellGap;
    // Lowers the scale only when this cell needs it, so the result is the smallest ratio found.
    // With a unit of 1 the TP cell has 132 - 4 = 128 points; if it needs 160, the scale becomes
    // 0.8. A rectangle too small for even the gap gives 0, not a negative size.
    if (needed > 0.0f && room < needed * scale) scale = std::max(room, 0.0f) / needed;
  }
  const float reset = fonts.text_size("Reset", gui::FontId::proportional(kResetTextSize)).x;
  const float reset_room = kResetWidth * cell_unit - kCellGap;
  // The caption joins the same minimum, so a cramped button shrinks the values too and the row
  // keeps one type scale.
  if (reset > 0.0f && reset_room < reset * scale) scale = std::max(reset_room, 0.0f) / reset;
  return scale;
}

Color true_peak_color(float p, Color accent) {
  // The higher limit must be tested first, since a peak of -0.05 passes both. The comparisons are
  // strict: exactly -1.0 keeps the accent.
  if (p > -0.1f) return kHot;
  if (p > -1.0f) return kWarm;
  return accent;
}

void header_measurement(gui::Ui& ui, MeterReadout& readout) {
  // The stored rectangle decides the form, so the header has to publish it before this call for
  // the compact row to appear.
  if (const auto rect = read_header_meter_rect(ui.ctx())) {
    header_measurement_row(ui, *rect, readout);
  } else {
    meter_panel(ui, readout);
  }
}

void header_measurement_row(gui::Ui& ui, gui::Rect rect, MeterReadout& readout) {
  const Values v(readout);
  const Color accent = accent_of(ui);
  // Points per grid unit: a row 690 points wide gives 1.5, which puts the TP cell at 414 points
  // from the left.
  const float o = rect.width() / kGridUnits;
  const float cy = rect.center().y;
  struct Cell {
    std::string_view label;
    std::string value;
    float start;
    float width;
    float offset;
    Color color;
    std::string_view tooltip;
  };
  const Cell cells[] = {
      {kCellLabel[0], format_lufs(v.momentary), kCellStart[0], kCellWidth[0], kCellOffset[0], accent,
       "Momentary \u00b7 400 ms K-weighted loudness"},
      {kCellLabel[1], format_lufs(v.short_term), kCellStart[1], kCellWidth[1], kCellOffset[1], accent,
       "Short-term \u00b7 3 seconds K-weighted loudness"},
      {kCellLabel[2], v.integrated_text(), kCellStart[2], kCellWidth[2], kCellOffset[2], palette::kText,
       "Integrated since full reset \u00b7 BS.1770 absolute and relative gating"},
      {kCellLabel[3], v.peak_text(), kCellStart[3], kCellWidth[3], kCellOffset[3], true_peak_color(v.peak_max, accent),
       "Actual left / right true peak \u00b7 dBTP"},
  };
  // Measures the very strings drawn below, so the cells must be complete first.
  const float k =
      readout_text_scale(ui.ctx().fonts(), o, cells[0].value, cells[1].value, cells[2].value, cells[3].value);
  gui::Painter painter = ui.painter();
  // The cell labels differ from one another, so adding one to this base gives each hover area its
  // own id.
  const gui::Id base = ui.id().with("header-measurement");
  for (const Cell& c : cells) {
    const float left = rect.left() + c.start * o;
    painter.text({left, cy}, gui::Align2::left_center(), c.label, gui::FontId::proportional(kTextSize * k), kLabel);
    // The offset is multiplied by the text scale k while the cell's left edge uses the grid unit
    // o, matching how readout_text_scale added up the needed width.
    painter.text({left + c.offset * k, cy}, gui::Align2::left_center(), c.value, gui::FontId::monospace(kTextSize * k),
                 c.color);
    const gui::Rect cell = gui::Rect::from_ltrb(left, rect.top(), left + c.width * o, rect.bottom());
    // The hover area spans the full cell, so the tooltip also appears over the empty space beside
    // the text.
    ui.interact(cell, base.with(c.label), gui::Sense::hover()).on_hover_text(c.tooltip);
  }

  // Anchored to the right edge and not to the last cell; the two points taken off top and bottom
  // keep the button inside the row.
  const gui::Rect reset =
      gui::Rect::from_ltrb(rect.right() - kResetWidth * o, rect.top() + 2.0f, rect.right(), rect.bottom() - 2.0f);
  // The interaction comes before the painting because the fill colour depends on this frame's
  // hover state.
  gui::Response r = ui.interact(reset, ui.id().with("full-meter-reset"), gui::Sense::click_only());
  painter.rect_filled(reset, 6.0f, r.hovered() ? palette::kOutline : palette::kWindowFill);
  painter.text(reset.center(), gui::Align2::center_center(), "Reset", gui::FontId::proportional(kResetTextSize * k),
               kLabel);
  r.on_hover_text(
      "Full reset: clear M/S windows, gated integrated history and held true peaks. M/I need 400 ms; S needs 3 s.");
  // The values were copied at the start, so the click does not change what this frame shows.
  if (r.clicked()) readout.request_reset();
}

void meter_panel(gui::Ui& ui, MeterReadout& readout) {
  // Loaded once outside the layout callbacks, which capture the copy, so the nested code does not
  // touch the atomics.
  const Values v(readout);
  const Color accent = accent_of(ui);
  const gui::Frame frame = gui::Frame::none()
                               .with_fill(palette::kWindowFill)
                               .with_stroke(gui::Stroke(1.0f, palette::kOutline))
                               .with_rounding(10.0f)
                               .with_inner_margin({8.0f, 8.0f, 4.0f, 4.0f});
  frame.show(ui, [&](gui::Ui& inner) {
    inner.horizontal([&](gui::Ui& row) {
      // Set before the first widget is added, since the spacing applies to what the row places
      // afterwards.
      row.spacing_mut().item_spacing.x = 6.0f;
      // Both helpers return the widget's response, which lets a tooltip be chained to the label or
      // value just added.
      const auto label = [&](std::string_view text) {
        return row.label(gui::RichText(text).size(10.0f).color(kLabel));
      };
      const auto value = [&](std::string text, Color color) {
        return row.label(gui::RichText(std::move(text)).monospace().size(11.0f).color(color));
      };
      label("M").on_hover_text("Momentary: ungated 400 ms K-weighted loudness");
      value(format_lufs(v.momentary), accent);
      label("S").on_hover_text("Short-term: ungated 3 s K-weighted loudness");
      value(format_lufs(v.short_term), accent);
      label("I").on_hover_text(
          "Integrated since reset: BS.1770 K-weighting, \u221270 LUFS absolute gate and \u221210 LU relative gate");
      value(v.integrated_text(), Color::WHITE);
      label("TP");
      // The colour follows the maximum peak, not the pair in the text, so it can warn while both
      // numbers shown are low.
      value(v.peak_text(), true_peak_color(v.peak_max, accent))
          .on_hover_text("Left / right true peak in dBTP; the held maximum controls the warning color.");
      gui::Response reset = gui::Button(gui::RichText("Reset").size(10.0f).color(palette::kText))
                                .fill(palette::kEditorFill)
                                .rounding(4.0f)
                                .show(row);
      reset.on_hover_text(
          "Full meter reset on the next audio callback: clear M/S windows, integrated history and held True Peaks. "
          "M/I need 400 ms; S needs 3 s.");
      // Raises the same request as the compact row, so the two forms reset the meter in the same
      // way.
      if (reset.clicked()) readout.request_reset();
    });
  });
}

}  // namespace brimholt::core
