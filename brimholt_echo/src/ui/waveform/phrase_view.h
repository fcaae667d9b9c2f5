// The echo's phrase view: the newest 2048 frames of live audio (input, output and their
// difference, both channels) on one AUTO range, drawn as a small stage, with the phrase
// clock's marker and the Delay Start admission state. Display only. [gui thread]
// The range, the title, the admission rule and the status text are pure functions
// ([any thread]).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/monitor/waveform_frame.h"
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"

namespace brimholt::echo {

inline constexpr core::Color kPhraseLabelGrey = core::Color::from_rgb(157, 163, 175);
inline constexpr core::Color kPhraseInputTrace = core::Color::from_rgba_premultiplied(43, 49, 55, 77);
inline constexpr core::Color kPhraseDifferenceTrace = core::Color::from_rgba_premultiplied(88, 51, 39, 89);
inline constexpr core::Color kPhraseRightOutput = core::Color::from_rgba_premultiplied(114, 204, 186, 204);
inline constexpr core::Color kPhraseStripTrack = core::Color::from_rgb(37, 45, 61);
inline constexpr core::Color kPhraseAdmitting = core::Color::from_rgb(142, 255, 232);
inline constexpr core::Color kPhraseClosed = core::Color::from_rgb(242, 199, 111);  // also the Delay Start tick

inline constexpr std::string_view kAcquiringLiveAudio = "Acquiring live audio\u2026";
inline constexpr std::string_view kPhraseViewHoverText =
    "Live input (grey), audible stereo output (teal), signed output \u2212 input (warm). All connected full-rate "
    "traces share the labeled linear AUTO range in FS: captured peak plus 15% headroom, rounded upward, with a 0.01 "
    "FS floor. Display only; audio is unchanged. Projection planes show interval output peaks on that same range. "
    "The vertical marker and lower strip show the real phrase clock, not audio-history time; amber marks Delay "
    "Start. Silence is flat.";

// What the view reuses from frame to frame so drawing allocates nothing once warmed up.
struct PhraseViewStorage {
  WaveformSnapshot snapshot{};
  std::vector<gui::Vec2> points;
  gui::Mesh mesh;
};

// The AUTO range of the records: the largest magnitude of the inputs, the outputs and the
// differences of both channels (NaN ignored), through the waveform AUTO rule.
float phrase_view_range(std::span<const core::WaveformFrame> frames) noexcept;

// "LIVE AUDIO · L / R · 42.7 ms · AUTO ±0.010 FS" for 2048 frames at sample_rate_hz.
std::string phrase_view_title(float sample_rate_hz, float scale);

// Whether the engine admits new input at this published phase (below 0: the clock is not
// valid), by the engine's own rule.
bool phrase_view_admits(float phase, float delay_start) noexcept;

// "PHRASE 62%  ·  ADMITTING  ·  START 50%", or with no valid clock
// "PHRASE CLOCK UNAVAILABLE · CLOSED · START 50%".
std::string phrase_status(float phase, float delay_start);

// The whole view in the available area of `ui` (allocated for hovering).
gui::Response echo_phrase_view(gui::Ui& ui, const WaveformCapture& capture, float phase, float delay_start,
                               PhraseViewStorage& storage);

}  // namespace brimholt::echo
