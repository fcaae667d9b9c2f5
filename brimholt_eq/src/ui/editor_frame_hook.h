// The equaliser editor's frame: once per GUI frame the framework calls the hook, which lets
// the analyser take the newest captured audio and draws the editor inside the design
// system's product frame (the main panel is its content). The framework's editor hands the
// host the keyboard policy afterwards.
// [gui thread]
#pragma once

#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, EqEditorState& state);

}  // namespace brimholt::eq
