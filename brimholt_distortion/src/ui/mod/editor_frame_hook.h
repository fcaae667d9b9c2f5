// The distortion editor's frame: once per GUI frame the framework calls the hook, which runs
// the design system's product frame with the distortion's panel as its content and then the
// "Advanced · Distortion" window while it is open (the framework's editor then hands the
// host the keyboard policy). [gui thread]
#pragma once

#include <memory>

#include "brimholt_distortion/src/ui/mod/distortion_view_state.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::distortion {

inline constexpr float kAdvancedWidth = 590.0f;
inline constexpr float kAdvancedHeight = 340.0f;

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, DistortionEditorState& state);

// The framework's editor over the shared records, at the stored window size, starting from
// `view` (a fresh view state unless a test opens the Advanced window); its windows install
// the distortion's theme. [main thread]
std::unique_ptr<plugin::Editor> create_distortion_editor(DistortionShared shared, DistortionViewState view = {});

}  // namespace brimholt::distortion
