// The text block under the echo's tempo-mode tiles: the free delay time, the manual tempo's
// drag field, or the host tempo (with its fallback when the host gives none). [gui thread]
// The texts are pure functions ([any thread]).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_echo/src/lib/echo_params.h"
#include "brimholt_echo/src/lib/echo_plugin.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::echo {

// The tempo modes the TIME MODE tiles choose between (sync wins over the manual tempo).
enum class TempoMode : std::uint8_t { FreeTime = 0, ManualTempo = 1, HostSync = 2 };
TempoMode tempo_mode(const EchoParams& params);

inline constexpr core::Color kWarningText = core::Color::from_rgb(0xFB, 0x92, 0x70);
inline constexpr std::string_view kFreeTimeCaption = "Free delay \u00b7 adjust DELAY dial";
inline constexpr std::string_view kManualTempoCaption = "Manual tempo \u00b7 drag or type";
inline constexpr std::string_view kHostSyncCaption = "HOST SYNC";
inline constexpr std::string_view kHostTempoUnavailable = "HOST TEMPO UNAVAILABLE";

// "375.0 ms", "128.0 BPM".
std::string free_time_heading(float time_ms);
std::string host_tempo_heading(float tempo_bpm);
// "Last valid / initial fallback: 120.0 BPM"; a remembered tempo of 0 or less, or NaN,
// shows 120.
std::string host_tempo_fallback(float tempo_bpm);

// The manual tempo's numeric field: drag 0.2 BPM per point, double-click to type, held within
// 10..960. Returns the toolkit's response (changed when the value moved).
gui::Response bpm_drag_value(gui::Ui& ui, float& value);

// The block for the tempo mode, top to bottom. The manual tempo's field writes `manual_bpm`:
// a typed value as one full gesture, a drag as one gesture from its first move to the release.
void tempo_readout(gui::Ui& ui, TempoMode mode, const EchoParams& params, const plugin::ParamSetter& setter,
                   const EchoDisplayState& display, core::Color primary);

}  // namespace brimholt::echo
