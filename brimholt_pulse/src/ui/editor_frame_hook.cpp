// The tremolo editor's frame hook.
#include "brimholt_pulse/src/ui/editor_frame_hook.h"

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_pulse/src/ui/pulse_panel.h"
#include "framework/plugin/plugin.h"

namespace brimholt::pulse {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, PulseEditorState& state) {
  // The content callback holds `state` by reference, so it is valid only while the state lives. It
  // ignores the bypass parameter passed to it, because the panel takes the same one from `state`.
  core::product_frame(ui, plugin::product_description().id, setter, state.params->bypass,
                      [&state](gui::Ui& content, const core::ProductInfo& info, std::string_view product_id,
                               const plugin::ParamSetter& content_setter, const plugin::BoolParam&) {
                        pulse_panel(content, info, product_id, content_setter, state);
                      });
}

}  // namespace brimholt::pulse
