// The tremolo editor's frame hook.
#include "brimholt_pulse/src/ui/editor_frame_hook.h"

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_eq/src/shared/host_keyboard_policy.h"
#include "brimholt_pulse/src/ui/pulse_panel.h"

namespace brimholt::pulse {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot& policy,
                       PulseEditorState& state) {
  core::product_frame(ui, kProductId, setter, state.params->bypass,
                      [&state](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                               const plugin::ParamSetter& content_setter, const plugin::BoolParam&) {
                        pulse_panel(content, info, content_setter, state);
                      });
  eq::update_host_keyboard_policy(ui.ctx(), policy);
}

}  // namespace brimholt::pulse
