// The equaliser editor's frame hook.
#include "brimholt_eq/src/ui/editor_frame_hook.h"

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_eq/src/ui/main_panel.h"
#include "framework/plugin/plugin.h"

namespace brimholt::eq {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, EqEditorState& state) {
  // The plot of this frame shows the newest analysis.
  state.analyzer.update(*state.handles.capture);
  core::product_frame(ui, plugin::product_description().id, setter, state.handles.params->bypass,
                      [&state](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                               const plugin::ParamSetter& content_setter,
                               const plugin::BoolParam&) { main_panel(content, info, content_setter, state); });
}

}  // namespace brimholt::eq
