// The tremolo editor's frame: once per GUI frame the framework calls the hook, which draws
// the panel inside the design system's product frame for "pulse" and then hands the
// framework the host keyboard policy when the editor's keyboard state changed.
// [gui thread]
#pragma once

#include "brimholt_pulse/src/ui/pulse_editor_state.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::pulse {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot& policy,
                       PulseEditorState& state);

}  // namespace brimholt::pulse
