// The null utility's editor.
#include "brimholt_null/src/lib/null_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_effects/src/lib/choice_dropdown.h"
#include "brimholt_effects/src/lib/signal_detail_window.h"
#include "framework/gui/containers.h"
#include "framework/gui/editor.h"
#include "framework/plugin/plugin.h"

namespace brimholt::null {

namespace {

constexpr float kMainKnobDiameter = 156.0f;   // reference gain and delay
constexpr float kOutputKnobDiameter = 76.0f;  // output
constexpr float kDeltaSpace = 24.0f;          // between the knob row and the delta toggle
constexpr float kResidualFontSize = 28.0f;

// Listed in the order of Probe indices 0 to 3, so the two lists have to change together. The RMS
// and the right main channel, indices 4 and 5, have no label here. The plug-in has already
// multiplied both residual values by the output gain when it pushes them, while the reference
// value is taken before the reference gain.
constexpr std::array<std::string_view, 4> kDetectorLabels{"Aligned main L", "Aligned reference L \u00b7 before gain",
                                                          "Residual L \u00b7 before routing",
                                                          "Residual R \u00b7 before routing"};
// The position of each name is the parameter value it describes: 0 and 1 as in CombineMode here,
// and as in DelayPath for kPathNames.
constexpr std::array<std::string_view, 2> kModeNames{"Subtract reference", "Add reference"};
constexpr std::array<std::string_view, 2> kPathNames{"Reference", "Main"};

// A card's content, scrolling vertically when the card is too short for it (a small window),
// so every control stays reachable.
void scrolling(gui::Ui& ui, const std::function<void(gui::Ui&)>& body) {
  gui::ScrollArea::vertical().id_salt("card-scroll").auto_shrink(false, false).show(ui, body);
}

// Card 1: the two large knobs in a row, the delta toggle, the output knob. In a card narrower
// than the row, the knobs shrink together (not below the knob's smallest size).
void alignment_card(gui::Ui& ui, const NullParams& p, const plugin::ParamSetter& setter, core::Color primary,
                    core::Color secondary) {
  const float gap = ui.style().spacing.item_spacing.x;
  // The row needs two diameters plus one gap. With a gap of 8 and 260 available, fit is 252 / 312
  // = 0.81, so each knob is drawn at 126 and the row fills the 260 exactly. The upper clamp of 1
  // keeps a wide card from enlarging the knobs.
  const float fit = (ui.available_size().x - gap) / (2.0f * kMainKnobDiameter);
  const float scale = std::clamp(fit, core::kKnobMinDiameter / kMainKnobDiameter, 1.0f);
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.reference_gain, primary, kMainKnobDiameter * scale);
    core::rotary_knob(row, setter, p.delay, primary, kMainKnobDiameter * scale);
  });
  ui.add_space(kDeltaSpace);
  core::toggle_button(ui, setter, p.delta, core::palette::kAlert).on_hover_text(kDeltaHoverText);
  core::rotary_knob(ui, setter, p.output, secondary, kOutputKnobDiameter);
}

void residual_card(gui::Ui& ui, const ResidualLevel& level, core::Color primary) {
  // The level is one independent float with no other data published alongside it, so a relaxed
  // load is enough. The plug-in stores it with the output gain applied.
  ui.label(gui::RichText(residual_text(level.load(std::memory_order_relaxed)))
               .monospace()
               .size(kResidualFontSize)
               .color(primary))
      .on_hover_text(kResidualHoverText);
}

void combine_card(gui::Ui& ui, const NullParams& p, const plugin::ParamSetter& setter) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    effects::choice_selector(row, setter, p.mode, "Combine", kModeNames);
    effects::choice_selector(row, setter, p.delay_target, "Delay path", kPathNames);
  });
}

}  // namespace

std::string residual_text(float level) {
  // The negated comparison is deliberate: a NaN fails every ordering test, so `level <= 0.0f`
  // would let it through to the logarithm.
  if (!(level > 0.0f)) return "\u2212\u221e dBFS";
  // A level of 0.5 gives 20 * log10(0.5) = -6.02 dBFS, and 1.0 gives 0.00 dBFS.
  return fmt::format("{:.2f} dBFS", 20.0 * std::log10(static_cast<double>(level)));
}

// The fractions leave gutters of 1% of the width and 2% of the height. A 1000 x 700 panel at the
// origin puts the upper cards at y 0 to 462, split at x 300 and 310, the lower cards at y 476 to
// 644, split at x 480 and 490, and the footer at y 658 to 700.
NullPanelLayout null_panel_layout(gui::Rect panel) {
  const float x = panel.left();
  const float y = panel.top();
  const float w = panel.width();
  const float h = panel.height();
  NullPanelLayout l;
  l.alignment = gui::Rect::from_ltrb(x, y, x + 0.30f * w, y + 0.66f * h);
  l.detail = gui::Rect::from_ltrb(x + 0.31f * w, y, x + w, y + 0.66f * h);
  l.residual = gui::Rect::from_ltrb(x, y + 0.68f * h, x + 0.48f * w, y + 0.92f * h);
  l.combine = gui::Rect::from_ltrb(x + 0.49f * w, y + 0.68f * h, x + w, y + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x, y + 0.94f * h, x + w, y + h);
  return l;
}

CardColors card_colors(const gui::Ui& ui) {
  const core::Color accent = ui.visuals().selection.stroke.color;
  return {accent, core::instrument_secondary(ui).value_or(accent)};
}

void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                const NullEditorHandles& handles) {
  const NullParams& p = *handles.params;
  core::editor_header(ui, info, kProductId, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);

  // Taken after the two header calls, so the cards are laid out in the space that remains below
  // them.
  const NullPanelLayout layout = null_panel_layout(core::allocate_plot_rect(ui, kPanelHeightLimit));
  const CardColors colors = card_colors(ui);
  const core::Color primary = info.primary;
  const core::Color secondary = info.secondary;

  // The card bodies capture locals of this function by reference, so they must run before
  // main_panel returns and must not be stored.
  core::reference_section(ui, layout.alignment, kAlignmentTitle, colors.accent, colors.second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { alignment_card(area, p, setter, primary, secondary); });
  });
  core::reference_section(ui, layout.detail, "", colors.accent, colors.second, [&](gui::Ui& card) {
    // This card has no scroll wrapper, unlike the other three: the lanes are given the card's
    // available height instead.
    effects::signal_detail_window(*handles.lanes, card, kDetectorLabels, nullptr, setter, card.available_size().y);
  });
  core::reference_section(ui, layout.residual, kResidualTitle, colors.accent, colors.second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { residual_card(area, *handles.residual_level, primary); });
  });
  core::reference_section(ui, layout.combine, kCombineTitle, colors.accent, colors.second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { combine_card(area, p, setter); });
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const NullEditorHandles& handles) {
  // The content callback ignores the frame's own id and bypass arguments, because main_panel uses
  // kProductId and reads bypass from the handles.
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { main_panel(content, info, content_setter, handles); });
}

std::unique_ptr<plugin::Editor> create_null_editor(NullEditorHandles handles) {
  // Copied out before the call below, which moves from handles in the same argument list. Argument
  // evaluation order is not fixed, so reading handles.params there could find an already emptied
  // pointer.
  std::shared_ptr<plugin::EditorState> size = handles.params->editor_state;
  return gui::create_editor<NullEditorHandles>(
      std::move(size), std::move(handles),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, NullEditorHandles& h) {
        // h is the editor's own copy of the handles, whose shared pointers keep the records alive
        // for each frame drawn.
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::null
