// The transient shaper editor's frame: once per GUI frame the framework calls the hook, which
// draws the panel inside the design system's product frame (the framework's editor then
// hands the host the keyboard policy). [gui thread]
#pragma once

#include "brimholt_whack/src/ui/whack_editor_state.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::whack {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, WhackEditorState& state);

}  // namespace brimholt::whack
