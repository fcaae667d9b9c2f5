/*
 * Draws the editor's panel anew each frame from the shared records. noise_editor_frame wraps
 * noise_panel in the product frame; the panel draws the header and the loudness measurement,
 * divides the remaining area by fixed fractions and fills each section through a callback. Knobs
 * and toggles receive the parameter together with the setter, while the reduction figure, the
 * signal view and the loudness displays only read. Sizes are worked out from the space at hand in
 * every frame, so no layout is kept between frames.
 */
#include "brimholt_noise_suppressor/src/ui/noise_editor.h"

#include <algorithm>

#include <fmt/format.h>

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
#include "brimholt_noise_suppressor/src/ui/reduction_signal_view.h"
#include "framework/gui/containers.h"
#include "framework/plugin/plugin.h"

namespace brimholt::noise {

namespace {

constexpr core::Color kDeltaColor = core::palette::kAlert;  // every editor's delta colour
constexpr float kSuppressKnob = 260.0f;
constexpr float kTimingKnob = 112.0f;
constexpr float kReductionTextSize = 36.0f;
constexpr float kKnobGap = 20.0f;
constexpr float kAdvancedColumn = 260.0f;  // wide enough for the header's title
// What the Suppress section needs under its knob: the gap, the reduction readout and Delta.
constexpr float kBelowKnob = kKnobGap + 48.0f + 36.0f;

constexpr std::string_view kSuppressHover =
    "Adaptive steady hiss and low-level 50/60 Hz hum reduction, not voice isolation. Off is exact latency-aligned "
    "dry. Raise slowly; wanted detail audible in Delta means back off.";
constexpr std::string_view kReductionHover = "Energy-weighted noise-reduction gain, not a gate threshold.";
constexpr std::string_view kDeltaHover = "Audition processed minus aligned dry.";
constexpr std::string_view kTimingNote =
    "Attack opens the spectral mask for wanted onsets. Release closes it after foreground fades; longer release "
    "retains tails. Perceptual neighborhoods use FFT main-lobe exclusion.";
constexpr std::string_view kGuidance = "Steady noise down \u00b7 wanted detail in Delta? Back off.";
constexpr std::string_view kGuidanceHover =
    "Allow a few seconds for changed background noise to settle. Quiet sustained notes at mains harmonics may also "
    "be reduced. Competing voices and changing backgrounds are not isolated.";

void suppress_section(gui::Ui& area, const plugin::ParamSetter& setter, NoiseSuppressorParams& p, core::Color primary,
                      const GainReductionCell& cell) {
  // The knob keeps its size where it fits and gives way in a small window.
  const float spacing = area.style().spacing.item_spacing.y;
  // Four items are stacked (knob, gap, readout, Delta), which makes three item spacings.
  // kBelowKnob takes 20 + 48 + 36 = 104 and the knob's own labels come off separately.
  const float room = area.available_height() - kBelowKnob - core::kKnobLabelsHeight - 3.0f * spacing;
  // The smaller of width and room decides: 300 wide with 200 of room gives 200, and 400 with 500
  // gives the 260 limit. Room can turn negative in a tiny window; the lower bound then holds.
  // std::clamp needs kKnobMinDiameter to be no greater than kSuppressKnob.
  const float diameter = std::clamp(std::min(area.available_width(), room), core::kKnobMinDiameter, kSuppressKnob);
  area.with_layout(gui::Layout::top_down(gui::Align::Center), [&](gui::Ui& column) {
    core::rotary_knob(column, setter, p.suppress, primary, diameter).on_hover_text(kSuppressHover);
    column.add_space(kKnobGap);
    // A relaxed load is enough, as the cell is a single number with no other data tied to it.
    // Every processed block overwrites it, so blocks that end between two frames are not seen
    // here.
    column
        .label(gui::RichText(reduction_text(cell.db.load(std::memory_order_relaxed)))
                   .size(kReductionTextSize)
                   .color(primary))
        .on_hover_text(kReductionHover);
    core::toggle_button(column, setter, p.delta, kDeltaColor).on_hover_text(kDeltaHover);
  });
}

// The mask-timing knobs side by side, as large as the strip's height allows.
void mask_timing_knobs(gui::Ui& body, const plugin::ParamSetter& setter, NoiseSuppressorParams& p, core::Color primary,
                       float diameter) {
  body.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.mask_attack, primary, diameter);
    core::rotary_knob(row, setter, p.mask_release, primary, diameter);
  });
}

// The strip is wide and short, so its parts stand side by side: the collapsible header with
// the guidance under it, then, while the header is open, the mask-timing knobs (as large as
// the strip's height allows) and their explanation.
void advanced_strip(gui::Ui& area, const plugin::ParamSetter& setter, NoiseSuppressorParams& p, core::Color primary) {
  const float spacing = area.style().spacing.item_spacing.x;
  // Measured on the strip itself, outside the scroll area, so the knobs follow the visible height:
  // 90 left after the labels gives 90, 200 gives the 112 limit. kKnobMinDiameter must not exceed
  // kTimingKnob.
  const float diameter =
      std::clamp(area.available_height() - core::kKnobLabelsHeight, core::kKnobMinDiameter, kTimingKnob);
  // Where the strip is too short even for the smallest knobs, it scrolls.
  gui::ScrollArea::vertical().id_salt("noise-advanced").auto_shrink(false, false).show(area, [&](gui::Ui& rows) {
    rows.horizontal([&](gui::Ui& row) {
      // The header's body draws nothing and only records that it ran. This lets the knobs stand
      // beside the header, in the outer row, instead of underneath it.
      bool open = false;
      row.allocate_ui_with_layout(
          {kAdvancedColumn, 0.0f}, gui::Layout::top_down(gui::Align::Min), [&](gui::Ui& column) {
            gui::CollapsingHeader(kAdvancedHeader).default_open(true).show(column, [&](gui::Ui&) { open = true; });
            column.label(kGuidance).on_hover_text(kGuidanceHover);
          });
      // Leaves only this row's callback; the header and the guidance are already drawn and stay
      // visible when closed.
      if (!open) return;
      row.add_space(spacing);
      mask_timing_knobs(row, setter, p, primary, diameter);
      row.add_space(spacing);
      // Placed last because it takes whatever width the header column and the knobs have left.
      row.allocate_ui_with_layout({row.available_width(), 0.0f}, gui::Layout::top_down(gui::Align::Min),
                                  [&](gui::Ui& column) { column.label(kTimingNote); });
    });
  });
}

}  // namespace

// Leaves gutters of 1% of the width between the upper sections and 2% of the height between rows.
// For 1000 x 740 at the origin, Suppress spans x 0 to 310 and the signal 320 to 1000, both down to
// 518; the strip runs from 532.8 to 680.8 and the footer from 695.6 to 740.
NoisePanelLayout noise_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  NoisePanelLayout l;
  l.suppress = gui::Rect::from_ltrb(x0, y0, x0 + 0.31f * w, y0 + 0.70f * h);
  l.signal = gui::Rect::from_ltrb(x0 + 0.32f * w, y0, x0 + w, y0 + 0.70f * h);
  l.advanced = gui::Rect::from_ltrb(x0, y0 + 0.72f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

// Subtracting from 0 instead of negating keeps a cell of 0 from becoming negative zero, which
// would print as "-0.0 dB".
std::string reduction_text(float cell_db) { return fmt::format("{:.1f} dB", 0.0f - cell_db); }

void noise_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                 const NoiseEditorHandles& handles) {
  NoiseSuppressorParams& p = *handles.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  // Allocated after the header and the measurement, so that these take their place in the layout
  // first.
  const NoisePanelLayout layout = noise_panel_layout(core::allocate_plot_rect(ui, kMainPanelHeight));

  const core::Color primary = info.primary;
  const core::Color accent = gui::Color32(ui.visuals().selection.stroke.color);
  // Without a secondary colour of its own, the panel uses the accent for both section colours.
  const core::Color second = core::instrument_secondary(ui).value_or(accent);
  core::reference_section(ui, layout.suppress, kSuppressTitle, accent, second,
                          [&](gui::Ui& area) { suppress_section(area, setter, p, primary, *handles.gain_reduction); });
  core::reference_section(ui, layout.signal, kSignalTitle, accent, second,
                          [&](gui::Ui& area) { reduction_signal_view(area, *handles.history); });
  core::reference_section(ui, layout.advanced, "", accent, second,
                          [&](gui::Ui& area) { advanced_strip(area, setter, p, primary); });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void noise_editor_frame(gui::Ui& ui, const plugin::ParamSetter& setter, const NoiseEditorHandles& handles) {
  // The panel works with the setter and product info the frame passes in, not the outer setter.
  // The handles are captured by reference, so the callback may run only while the caller's handles
  // exist.
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { noise_panel(content, info, content_setter, handles); });
}

}  // namespace brimholt::noise
