/*
 * Connects the distortion's views to the framework's editor. Creation bundles the shared records
 * and the view state into one editor state, which the framework passes back on each frame. The
 * frame hook draws the product frame with the panel inside, then the Advanced window. Both work on
 * that same state, so the panel's Advanced button and the window communicate through a single
 * flag.
 */
#include "brimholt_distortion/src/ui/mod/editor_frame_hook.h"

#include <string>

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_distortion/src/ui/mod/distortion_panel.h"
#include "brimholt_distortion/src/ui/mod/side_panels.h"
#include "framework/gui/containers.h"
#include "framework/gui/editor.h"

namespace brimholt::distortion {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, DistortionEditorState& state) {
  core::product_frame(ui, kProductId, setter, state.shared.params->bypass,
                      [&state](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                               const plugin::ParamSetter& content_setter,
                               const plugin::BoolParam&) { distortion_panel(content, info, content_setter, state); });
  // Tested after the product frame, because the panel's button may have just flipped the flag.
  if (!state.view.advanced_open) return;
  gui::Window(std::string(kAdvancedTitle))
      .id(gui::Id(kAdvancedId))
      .open(&state.view.advanced_open)
      .default_size({kAdvancedWidth, kAdvancedHeight})
      .show(ui, [&](gui::Ui& body) {
        advanced_window_body(body, setter, *state.shared.params, state.view, state.shared.waveform->sample_rate());
      });
}

std::unique_ptr<plugin::Editor> create_distortion_editor(DistortionShared shared, DistortionViewState view) {
  // Copied out before the call below moves `shared`; reading it among the arguments could come
  // after the move.
  std::shared_ptr<plugin::EditorState> size = shared.params->editor_state;
  return gui::create_editor<DistortionEditorState>(
      std::move(size), DistortionEditorState{std::move(shared), std::move(view)},
      [](gui::Context& ctx) { core::install_theme(ctx, kProductId); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, DistortionEditorState& s) {
        editor_frame_hook(ui, setter, s);
      });
}

}  // namespace brimholt::distortion
