// The echo's advanced drawer: a floating window pinned to the editor's bottom-right corner
// with the phrase-clock choice, the phrase knobs, the output knob and the help texts.
// [gui thread]
#pragma once

#include <string_view>

#include "brimholt_echo/src/lib/echo_params.h"
#include "brimholt_echo/src/lib/echo_plugin.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::echo {

inline constexpr std::string_view kDrawerTitle = "ADVANCED \u00b7 PHRASE CLOCK / OUTPUT";
inline constexpr std::string_view kDrawerId = "echo-advanced-drawer";
inline constexpr gui::Vec2 kDrawerOffset{-36.0f, -112.0f};
inline constexpr float kDrawerWidth = 1010.0f;
inline constexpr float kDrawerKnobDiameter = 104.0f;
inline constexpr float kDrawerHelpWidth = 560.0f;
inline constexpr std::string_view kTriggerText = "Trigger phrase from 0";
inline constexpr std::string_view kManualClockText = "Manual duration";
inline constexpr std::string_view kHostClockText = "Host beat grid";
inline constexpr std::string_view kHelpTitle = "DELAY START \u00b7 NEW INPUT ADMISSION";
inline constexpr std::string_view kHelpAdmission =
    "0% admits all new input; 100% admits none. Intermediate values open at the threshold until the next phrase "
    "boundary. Dry and existing tails are never gated.";
inline constexpr std::string_view kHelpClocks =
    "Manual phrases repeat from DSP reset or Trigger. Host phrases follow absolute quarter-note beats, origin, seeks "
    "and loops. Missing or stopped host position closes admission above 0%; there is no hidden manual substitution.";
inline constexpr std::string_view kHelpSignal =
    "Delay glides over 20 ms. Modulation is sine read-head pitch variation, not input gating. Delta = processed "
    "output \u2212 raw input; Bypass wins.";

// Sets an enum or bool parameter to `index` as one full gesture (also when it holds it).
void set_index_gesture(const plugin::ParamSetter& setter, const plugin::Param& param, int index);

// The drawer window while `open` is set; its close button clears `open`.
void advanced_drawer(gui::Ui& ui, bool& open, const plugin::ParamSetter& setter, const EchoParams& params,
                     EchoDisplayState& display);

}  // namespace brimholt::echo
