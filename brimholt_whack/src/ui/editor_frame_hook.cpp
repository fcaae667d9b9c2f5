// The transient shaper editor's frame hook.
#include "brimholt_whack/src/ui/editor_frame_hook.h"

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_whack/src/ui/whack_panel.h"
#include "framework/plugin/plugin.h"

namespace brimholt::whack {

// Hands the product id and the bypass parameter to the shared product frame, which calls back with
// the content area. The callback ignores the bypass it receives, because the panel takes it from
// state, captured by reference for this call.
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, WhackEditorState& state) {
  core::product_frame(ui, plugin::product_description().id, setter, state.params->bypass,
                      [&state](gui::Ui& content, const core::ProductInfo& info, std::string_view product_id,
                               const plugin::ParamSetter& content_setter, const plugin::BoolParam&) {
                        whack_editor_panel(content, info, product_id, content_setter, state);
                      });
}

}  // namespace brimholt::whack
