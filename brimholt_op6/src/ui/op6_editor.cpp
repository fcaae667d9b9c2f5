/*
 * Draws the optical leveller's panel afresh each frame from the shared records and sends the
 * user's changes back as parameter gestures. editor_frame_hook enters the product frame, whose
 * callback runs op6_main_panel with the product's colours and a setter. The panel places the
 * header and loudness readout, splits its area into cards with op6_panel_layout and fills them,
 * partly through the small helpers above it. Controls get the parameters by reference, while the
 * gain-reduction and detector cells are read with relaxed atomic loads. No value is cached here
 * between frames, so a change in a record shows at the next frame.
 */
#include "brimholt_op6/src/ui/op6_editor.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_op6/src/widgets/gain_reduction_needle_meter.h"
#include "framework/gui/containers.h"
#include "framework/plugin/plugin.h"

namespace brimholt::op6 {

namespace {

constexpr core::Color kDeltaColor = core::palette::kAlert;  // every editor's delta colour
constexpr float kCharacterKnob = 170.0f;
constexpr float kWarmthKnob = 94.0f;
constexpr float kNeedleWidth = 380.0f;
constexpr float kNeedleHeight = 146.0f;
// The cell's reset value of -200 dB lies well under this limit, so a freshly reset plug-in reads
// as silent.
constexpr float kSilentDetectorDb = -120.0f;

constexpr std::string_view kHistoryHover =
    "Drag either amber onset guide to change Peak Reduction. Optical attack and recovery remain program-dependent.";
constexpr std::string_view kWarmthHover = "Warmth adds tube saturation.";
constexpr std::string_view kDeltaHover = "Audition processed minus dry. Bypass returns dry audio.";
constexpr std::string_view kLimitHover = "Limit selects 10:1 instead of the 3:1 optical response.";
constexpr std::string_view kSidechainHover =
    "External uses only the host-routed stereo Sidechain bus. Silent or unavailable aux stays silent, never switches "
    "to Main. Detector peak is not output LUFS; aux audio is never audible.";

// One gesture setting `param` to `normalized`.
void set_once(const plugin::ParamSetter& setter, const plugin::Param& param, float normalized) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, normalized);
  setter.end_set_parameter(param);
}

// The two knobs side by side at their nominal diameter where the card leaves room for them
// above the needle meter, smaller (never below the knob's own smallest) where it does not.
void op6_character_row(gui::Ui& area, const plugin::ParamSetter& setter, Op6Params& p, core::Color primary) {
  const float spacing = area.style().spacing.item_spacing.x;
  // Two knobs share the width with one gap between them: 300 px available and a spacing of 8 give
  // (300 - 8) / 2 = 146 px each.
  const float by_width = (area.available_width() - spacing) / 2.0f;
  // The needle meter follows this row in the same card, so its height, the gap above it and the
  // knobs' labels are taken off first.
  const float by_height =
      area.available_height() - kNeedleHeight - area.style().spacing.item_spacing.y - core::kKnobLabelsHeight;
  // The tighter limit wins. A very short card can make by_height negative, and the clamp then
  // yields the smallest diameter.
  const float d = std::clamp(std::min(by_width, by_height), core::kKnobMinDiameter, kCharacterKnob);
  area.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.peak_reduction, primary, d);
    core::rotary_knob(row, setter, p.makeup_gain, primary, d);
  });
}

void op6_monitor_toggles(gui::Ui& column, const plugin::ParamSetter& setter, Op6Params& p, core::Color secondary) {
  core::toggle_button(column, setter, p.delta, kDeltaColor).on_hover_text(kDeltaHover);
  core::toggle_button(column, setter, p.limit_mode, secondary).on_hover_text(kLimitHover);
}

void op6_warmth_row(gui::Ui& area, const plugin::ParamSetter& setter, Op6Params& p, core::Color secondary) {
  area.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.saturation, secondary, kWarmthKnob).on_hover_text(kWarmthHover);
    row.vertical([&](gui::Ui& column) { op6_monitor_toggles(column, setter, p, secondary); });
  });
}

void op6_detector_source(gui::Ui& area, const plugin::ParamSetter& setter, Op6Params& p,
                         const Op6DetectorPeakCell& cell) {
  area.horizontal_wrapped([&](gui::Ui& row) {
    // Read once for both labels, so a click on the first cannot make the second draw a different
    // state within the same frame.
    const bool external = p.external_detector.value();
    // A click on the choice already selected still sends a full gesture, with the same value.
    if (row.selectable_label(!external, kInternalChoice).clicked()) set_once(setter, p.external_detector, 0.0f);
    if (row.selectable_label(external, kExternalChoice).clicked()) set_once(setter, p.external_detector, 1.0f);
    // Relaxed order is enough because the cell is a single independent number; no other data is
    // read on the strength of it.
    row.label(gui::RichText(detector_text(cell.db.load(std::memory_order_relaxed))).monospace());
  });
  area.label(kSidechainLabel).on_hover_text(kSidechainHover);
}

}  // namespace

// The columns add up to 0.34 + 0.01 + 0.65 = 1 and the rows to 0.62 + 0.02 + 0.28 + 0.02 + 0.06 =
// 1, so a change to one share must be balanced by its neighbours. In an area 740 px high the lower
// cards run from 473.6 to 680.8 px below the top and the footer from 695.6 to 740.
Op6PanelLayout op6_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  const auto card = [&](float left, float top, float width, float height) {
    return gui::Rect::from_ltrb(x0 + left * w, y0 + top * h, x0 + (left + width) * w, y0 + (top + height) * h);
  };
  Op6PanelLayout l;
  l.character = card(0.0f, 0.0f, 0.34f, 0.62f);
  l.envelope = card(0.35f, 0.0f, 0.65f, 0.62f);
  l.warmth = card(0.0f, 0.64f, 0.34f, 0.28f);
  l.detector = card(0.35f, 0.64f, 0.65f, 0.28f);
  l.footer = card(0.0f, 0.94f, 1.0f, 0.06f);
  return l;
}

std::string detector_text(float detector_peak_db) {
  // Written as a negated "greater than" because any comparison with NaN is false: NaN lands here,
  // where a plain "<=" would let it through to the formatting. The test uses the unrounded level,
  // so -119.96 still prints, as -120.0.
  if (!(detector_peak_db > kSilentDetectorDb)) return "Detector \u00b7 no measurable energy (silent)";
  return fmt::format("Detector {:.1f} dBFS peak", detector_peak_db);
}

void op6_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                    const Op6EditorHandles& handles) {
  // All five pointers in the handles must be set, as each is dereferenced during the frame without
  // a check.
  Op6Params& p = *handles.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  const Op6PanelLayout layout = op6_panel_layout(core::allocate_plot_rect(ui, kMainPanelHeight));

  const core::Color accent = info.primary;
  // accent and second colour the section cards, primary and secondary the controls inside them.
  // Without an instrument secondary in the GUI, the cards use the accent for both.
  const core::Color second = core::read_instrument_secondary(ui).value_or(accent);
  const core::Color primary = info.primary;
  const core::Color secondary = info.secondary;

  core::reference_section(ui, layout.character, kCharacterTitle, accent, second, [&](gui::Ui& area) {
    op6_character_row(area, setter, p, primary);
    // The cell holds a gain in dB, 0 or negative; the meter itself turns it into a positive
    // reduction.
    gain_reduction_needle_meter(area, kNeedleId, handles.gain_reduction->db.load(std::memory_order_relaxed),
                                kNeedleWidth, kNeedleHeight);
  });
  core::reference_section(ui, layout.envelope, kEnvelopeTitle, accent, second, [&](gui::Ui& area) {
    // The view takes the parameter and the setter as well as the history, since dragging an onset
    // guide edits Peak Reduction.
    bx4::compressor_history_view(area, *handles.history, bx4::Compressor::Optical, p.peak_reduction, setter)
        .on_hover_text(kHistoryHover);
  });
  core::reference_section(ui, layout.warmth, kWarmthTitle, accent, second,
                          [&](gui::Ui& area) { op6_warmth_row(area, setter, p, secondary); });
  core::reference_section(ui, layout.detector, kDetectorTitle, accent, second, [&](gui::Ui& area) {
    // The row wraps in a narrow window; what then no longer fits scrolls.
    gui::ScrollArea::vertical().id_salt("op6-detector-rows").auto_shrink(false, false).show(area, [&](gui::Ui& rows) {
      op6_detector_source(rows, setter, p, *handles.detector_peak);
    });
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const Op6EditorHandles& handles) {
  // The callback captures the handles by reference, so it may run only while this call lasts. It
  // draws with the setter the frame passes in, and ignores the id and bypass arguments because the
  // panel obtains both itself.
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { op6_main_panel(content, info, content_setter, handles); });
}

}  // namespace brimholt::op6
