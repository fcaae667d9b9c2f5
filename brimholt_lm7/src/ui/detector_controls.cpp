/*
 * Turns clicks on the detector rows into parameter edits, and live values into the texts beside
 * them. Nothing is kept here between frames: a row reads its parameter's current value, draws from
 * it and writes through the setter, so an edit shows once the row is drawn again. Source labels
 * and drop-down entries write through set_once, while toggles and knobs are handed the setter
 * itself.
 */
#include "brimholt_lm7/src/ui/detector_controls.h"

#include <algorithm>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "framework/gui/containers.h"

namespace brimholt::lm7 {

namespace {

constexpr core::Color kDeltaColor = core::palette::kAlert;  // every editor's delta colour

// One gesture setting `param` to `normalized`.
void set_once(const plugin::ParamSetter& setter, const plugin::Param& param, float normalized) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, normalized);
  setter.end_set_parameter(param);
}

// A drop-down of `names` over an integer parameter; choosing an entry sets that index.
void choice_selector(gui::Ui& row, gui::Id id, const plugin::IntParam& param, std::span<const std::string_view> names,
                     const plugin::ParamSetter& setter) {
  const std::int32_t current = param.value();
  // The face goes through choice_name, which clamps, but the highlight below needs an exact match.
  // A value of 7 over three names shows the last name with no entry marked.
  gui::ComboBox::from_id(id).selected_text(std::string(choice_name(names, current))).show_ui(row, [&](gui::Ui& list) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto index = static_cast<std::int32_t>(i);
      // A click on the entry already chosen still sends a full gesture. The index is converted to
      // the host's 0 .. 1 scale first: 3 in a range of 0 .. 4 becomes 0.75.
      if (list.selectable_label(current == index, names[i]).clicked())
        set_once(setter, param, param.preview_normalized(static_cast<float>(index)));
    }
  });
}

}  // namespace

std::string_view choice_name(std::span<const std::string_view> names, std::int32_t value) {
  // Must come before the clamp: with no names the upper bound would be -1, below the lower bound
  // of 0, which std::clamp does not allow.
  if (names.empty()) return {};
  return names[static_cast<std::size_t>(
      std::clamp<std::int32_t>(value, 0, static_cast<std::int32_t>(names.size()) - 1))];
}

std::string detector_readout(float detector_db) { return fmt::format("Detector {:.1f} dBFS", detector_db); }

void lm7_detector_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const Lm7Params& params,
                           core::Color secondary) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    core::toggle_button(row, setter, params.delta, kDeltaColor);
    core::toggle_button(row, setter, params.makeup_auto, secondary);
    choice_selector(row, gui::Id("lm7-detector"), params.detection_mode, kDetectionModeNames, setter);
  });
}

void lm7_sidechain_controls(gui::Ui& ui, const Lm7Params& params, const plugin::ParamSetter& setter,
                            const Lm7DetectorCell& detector, core::Color secondary) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    // Read once for both labels, so exactly one of them is highlighted even when the first one's
    // click changes the parameter.
    const bool external = params.sidechain_active.value();
    if (row.selectable_label(!external, "Internal \u00b7 Main").clicked())
      set_once(setter, params.sidechain_active, 0.0f);
    if (row.selectable_label(external, "External \u00b7 Aux").clicked())
      set_once(setter, params.sidechain_active, 1.0f);
    row.label(detector_readout(detector.db.load(std::memory_order_relaxed))).on_hover_text(kDetectorHover);
    core::toggle_button(row, setter, params.sidechain_eq, secondary);
    choice_selector(row, gui::Id("lm7-sc-filter"), params.sidechain_filter_type, kFilterTypeNames, setter);
  });
}

void lm7_sidechain_knobs(gui::Ui& ui, const Lm7Params& params, const plugin::ParamSetter& setter,
                         core::Color secondary) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    // These knobs have a fixed diameter and rely on the wrapping row, unlike the other cards'
    // knobs, which fitted_knob_diameter shrinks.
    for (const plugin::FloatParam* p :
         {&params.sidechain_freq, &params.sidechain_q, &params.sidechain_gain, &params.sidechain_mix})
      core::rotary_knob(row, setter, *p, secondary, kSidechainKnobDiameter);
  });
}

}  // namespace brimholt::lm7
