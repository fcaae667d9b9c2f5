// The echo editor's fader: a horizontal or vertical track bound to one float parameter.
// A click jumps to the pointer (one full gesture), the second click of a double click resets
// to the default (one full gesture), a drag is one gesture from drag start to drag stop, and
// while the fader holds keyboard focus the arrow keys step it by 0.02 normalised (0.005 with
// Shift), each press taken from the frame's input so that no other control sees it.
// [gui thread] The position and step rules are pure functions ([any thread]).
#pragma once

#include <optional>

#include "framework/gui/geometry.h"
#include "framework/gui/input.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::echo {

inline constexpr float kFaderStep = 0.02f;
inline constexpr float kFaderFineStep = 0.005f;
inline constexpr std::string_view kFaderHint = " \u00b7 drag, arrows; double-click resets";

// The normalised value under `pointer`: left (horizontal) or bottom (vertical) is 0, clamped
// to 0..1.
float fader_position(gui::Rect rect, gui::Vec2 pointer, bool vertical);

// One arrow step from `normalized`, up or down, fine with Shift, held within 0..1.
float fader_step(float normalized, bool up, bool fine);

// The arrow presses of this frame with exactly the Shift state `fine`: ArrowUp or ArrowRight
// step up, then ArrowDown or ArrowLeft step down (the later replaces the earlier). The
// presses are consumed. None when no key was taken.
std::optional<float> fader_key_steps(gui::Input& input, float normalized, bool fine);

gui::Response echo_fader(gui::Ui& ui, gui::Rect rect, const plugin::ParamSetter& setter,
                         const plugin::FloatParam& param, bool vertical);

}  // namespace brimholt::echo
