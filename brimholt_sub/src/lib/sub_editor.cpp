/*
 * Draws the panel anew on every call from the records in the handles, which are dereferenced
 * without a null test and so must all be set. Control enters at editor_frame_hook, passes through
 * the product frame and comes back into sub_panel with the product's info and setter. sub_panel
 * draws the header rows, claims one rectangle, has it divided by fractions and fills each part.
 * The signal window's open flag outlives the frame in the UI's memory.
 */
#include "brimholt_sub/src/lib/sub_editor.h"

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
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_effects/src/lib/signal_detail_window.h"
#include "framework/gui/containers.h"
#include "framework/plugin/plugin.h"

namespace brimholt::sub {

namespace {

// The colour of the generated layer's curve, which the delta toggle auditions.
constexpr core::Color kAuditionColor = core::palette::kAlert;

}  // namespace

// Each part is given as start and size, not as two edges. For an area 1000 wide and 700 high,
// extract spans x 0 to 310 and spectrum 320 to 1000, both down to y 448; the lower row runs from
// 462 to 644 and the footer from 658 to 700. When changing a fraction, keep start plus size at or
// below the next start, or the cards overlap.
SubPanelLayout sub_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  auto part = [&](float a, float width, float b, float height) {
    return gui::Rect::from_ltrb(x0 + a * w, y0 + b * h, x0 + (a + width) * w, y0 + (b + height) * h);
  };
  SubPanelLayout l;
  l.extract = part(0.0f, 0.31f, 0.0f, 0.64f);
  l.spectrum = part(0.32f, 0.68f, 0.0f, 0.64f);
  l.blend = part(0.0f, 0.45f, 0.66f, 0.26f);
  l.monitor = part(0.46f, 0.54f, 0.66f, 0.26f);
  l.footer = part(0.0f, 1.0f, 0.94f, 0.06f);
  return l;
}

// Rebuilds the id from the title, without needing a Ui. The suffix must stay equal to the one
// sub_panel uses, or the two address different flags.
gui::Id sub_signal_window_id() { return core::reference_section_id(kMonitorTitle).with("sub-signal"); }

void sub_signal_window_body(gui::Ui& ui, const effects::SignalLanes& lanes, const plugin::ParamSetter& setter) {
  effects::signal_detail_window(lanes, ui, kDetectorLaneLabels, nullptr, setter, kSignalWindowBodyHeight);
}

void sub_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
               const SubEditorHandles& handles) {
  SubParams& p = *handles.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  // The header and the measurement come first because they take their space from the same ui; the
  // area is claimed from what follows them.
  const SubPanelLayout layout = sub_panel_layout(core::allocate_plot_rect(ui, kMainAreaHeight));

  const core::Color accent = info.primary;
  // A product without a secondary colour uses its primary for both.
  const core::Color second = core::instrument_secondary(ui).value_or(accent);

  core::reference_section(ui, layout.extract, kExtractTitle, accent, second, [&](gui::Ui& area) {
    // One row that never wraps: where the area is narrower than two knobs, the drive knob is
    // cut at the area's edge.
    area.horizontal([&](gui::Ui& row) {
      core::rotary_knob(row, setter, p.cutoff, info.primary, kExtractKnobDiameter);
      core::rotary_knob(row, setter, p.drive, info.primary, kExtractKnobDiameter);
    });
    area.add_space(kDeltaSpace);
    core::toggle_button(area, setter, p.delta, kAuditionColor).on_hover_text(kDeltaHoverText);
  });
  core::reference_section(ui, layout.spectrum, kSpectrumTitle, accent, second, [&](gui::Ui& area) {
    // With 400 px available the plot gets 358. With 150 the difference is 108, so the minimum of
    // 120 applies and the section's content may need more height than it has.
    const float plot_height = std::fmax(area.available_height() - kSpectrumPlotReserve, kMinSpectrumPlotHeight);
    effects::harmonic_spectrum_view(area, *handles.spectrum, static_cast<float>(handles.lanes->sample_rate()),
                                    plot_height, *handles.workspace);
  });
  core::reference_section(ui, layout.blend, kBlendTitle, accent, second, [&](gui::Ui& area) {
    area.horizontal([&](gui::Ui& row) {
      // Pointers, because an initializer list cannot hold references. The order here is the order
      // of the knobs from left to right.
      for (const plugin::FloatParam* q : {&p.second, &p.third, &p.wet, &p.output})
        core::rotary_knob(row, setter, *q, info.secondary, kBlendKnobDiameter);
    });
  });
  core::reference_section(ui, layout.monitor, kMonitorTitle, accent, second, [&](gui::Ui& area) {
    area.label(gui::RichText(kChainLabel)).on_hover_text(kChainHoverText);
    const gui::Id window_id = area.id().with("sub-signal");
    // Starts closed: false is the value until a frame has stored one.
    bool open = area.memory().get_or<bool>(window_id, false);
    if (area.button(gui::RichText(kSignalWindowButton)).clicked()) open = !open;
    if (open) {
      gui::Window(std::string(kSignalWindowTitle))
          .id(window_id)
          .open(&open)
          .default_size(kSignalWindowSize)
          .show(area, [&](gui::Ui& body) { sub_signal_window_body(body, *handles.lanes, setter); });
    }
    // Stored last, since both the button and the window, through its pointer to the flag, may have
    // changed it this frame. Stored earlier, a close from the window itself would be lost and the
    // window would be back on the next frame.
    area.memory().insert<bool>(window_id, open);
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

// The callback leaves its product id and bypass arguments unnamed, as sub_panel reads both for
// itself, and passes on the setter it is given rather than the outer one.
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const SubEditorHandles& handles) {
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { sub_panel(content, info, content_setter, handles); });
}

}  // namespace brimholt::sub
