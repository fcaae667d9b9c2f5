// The tremolo editor's frame: once per GUI frame the framework calls the hook, which draws
// the panel inside the design system's product frame (the framework's editor then hands the
// host the keyboard policy). [gui thread]
#pragma once

#include "brimholt_pulse/src/ui/pulse_editor_state.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::pulse {

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, PulseEditorState& state);

}  // namespace brimholt::pulse
