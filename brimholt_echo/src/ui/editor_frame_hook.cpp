/*
 * Draws one editor frame by giving the product frame a callback that places the header and then
 * the echo panel in the same content Ui.
 */
#include "brimholt_echo/src/ui/editor_frame_hook.h"

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_echo/src/ui/echo_panel.h"
#include "framework/plugin/plugin.h"

namespace brimholt::echo {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, EchoEditorState& state) {
  core::product_frame(ui, plugin::product_description().id, setter, state.params->bypass,
                      [&state](gui::Ui& content, const core::ProductInfo& info, std::string_view product_id,
                               const plugin::ParamSetter& content_setter, const plugin::BoolParam& bypass) {
                        core::editor_header(content, info, product_id, content_setter, bypass);
                        echo_editor_panel(content, info, content_setter, state);
                      });
}

}  // namespace brimholt::echo
