/*
 * Draws the rows of the sidechain card and the floating history window. Both row functions read
 * the current parameter values on every call and send clicks back through the setter, so a choice
 * shows as selected once the parameter itself has changed. The window's open flag is the one piece
 * of state kept between frames, stored in the gui memory under the id the caller passes in.
 */
#include "brimholt_bx4/src/ui/sidechain_section.h"

#include <fmt/format.h>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "framework/gui/containers.h"

namespace brimholt::bx4 {

namespace {

constexpr float kScMixDiameter = 64.0f;
constexpr std::string_view kBlendLabel = "Detector blend \u00b7 Main \u2192 Aux";
constexpr std::string_view kBlendHover =
    "SC Mix blends only detector sources. Route an external track to the DAW sidechain. Missing buffer retains Main "
    "fallback; routed silent aux stays silent. HPF affects detection, never audible audio. Detector peak is not "
    "output LUFS.";
constexpr std::string_view kWindowHover =
    "Drag either amber guide to move Threshold. Positive thresholds expand the signed scale.";

// One gesture setting `param` to `normalized`.
void set_once(const plugin::ParamSetter& setter, const plugin::Param& param, float normalized) {
  // A click has no drag phase, so begin and end bracket a single set. The end must follow in the
  // same call, or the host is left with an open gesture.
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, normalized);
  setter.end_set_parameter(param);
}

}  // namespace

std::string detector_readout(float detector_peak_db) {
  return fmt::format("Detector {:.1f} dBFS peak", detector_peak_db);
}

gui::Id history_window_id(const gui::Ui& section_area) { return section_area.id().with("signal-history"); }

void bx4_sidechain_controls(gui::Ui& ui, const Bx4Params& params, const plugin::ParamSetter& setter,
                            const Bx4LevelCells& cells) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    // Read once, so the two labels show opposite states within a frame even if a click changes the
    // parameter between them.
    const bool external = params.sidechain_active.value();
    if (row.selectable_label(!external, "Internal \u00b7 Main").clicked())
      set_once(setter, params.sidechain_active, 0.0f);
    if (row.selectable_label(external, "External \u00b7 Aux").clicked())
      set_once(setter, params.sidechain_active, 1.0f);
    row.label(gui::RichText(detector_readout(cells.detector_peak_db.load(std::memory_order_relaxed))).monospace());
    row.label("Detector HPF");
    const std::int32_t hpf = params.sidechain_hpf.value();
    for (const HpfChoice& c : kHpfChoices) {
      if (row.selectable_label(hpf == c.value, c.text).clicked()) {
        // The setter takes normalized values, so the parameter converts its own plain value: "130
        // Hz" is 3, the top of the range, and becomes 1.0.
        set_once(setter, params.sidechain_hpf, params.sidechain_hpf.preview_normalized(static_cast<float>(c.value)));
      }
    }
  });
}

void bx4_history_window_content(gui::Ui& ui, const SignalHistory& history, const Bx4Params& params,
                                const plugin::ParamSetter& setter) {
  compressor_history_view(ui, history, Compressor::Bus, params.threshold, setter).on_hover_text(kWindowHover);
}

void bx4_history_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const Bx4Params& params,
                          gui::Color32 secondary, const SignalHistory& history, gui::Id window_id) {
  // With nothing stored yet the window counts as closed. The local copy is changed below and
  // written back at the end.
  bool open = ui.memory().get_or<bool>(window_id, false);
  ui.horizontal_wrapped([&](gui::Ui& row) {
    core::rotary_knob(row, setter, params.sidechain_mix, secondary, kScMixDiameter);
    row.label(kBlendLabel).on_hover_text(kBlendHover);
    // Toggles before the window is drawn, so a click takes effect in the same frame.
    if (row.button(kHistoryButton).clicked()) open = !open;
  });
  if (open) {
    // The window gets a pointer to the local flag, and its own close control clears it there. The
    // flag's id also serves as the window's id.
    gui::Window(std::string(kHistoryWindowTitle))
        .id(window_id)
        .open(&open)
        .default_size(kHistoryWindowSize)
        .show(ui, [&](gui::Ui& body) { bx4_history_window_content(body, history, params, setter); });
  }
  // Must come after the window is shown; stored any earlier, a click on the close control would be
  // lost and the window would be back in the next frame.
  ui.memory().insert<bool>(window_id, open);
}

}  // namespace brimholt::bx4
