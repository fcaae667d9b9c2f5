// The equaliser editor's frame: once per GUI frame the framework calls the hook, which lets
// the analyser take the newest captured audio, draws the editor inside the design system's
// product frame for "eq" (the main panel is its content), and then hands the framework the
// host keyboard policy when the editor's keyboard state changed.
// [gui thread]
#pragma once

#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot& policy,
                       EqEditorState& state);

}  // namespace brimholt::eq
