// The waveform monitor's view: per channel one lane with three traces of the newest 2048
// frames of a WaveformBuffer (input, audible output, and output minus input), all on one
// shared vertical scale that grows past ±1 FS when a trace does, under a three-entry legend
// and a caption with the window length. The tremolo, the transient shaper and the
// distortion place it in their panels; nothing of it is product-specific.
//
// [gui thread] waveform_view, waveform_legend, legend_label, waveform_polyline. The point
// mapping, the scale and the texts are pure functions ([any thread]).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"

namespace brimholt::pulse {

enum class WaveformTrace : std::uint8_t { Input = 0, Output = 1, Difference = 2 };  // difference = output - input

inline constexpr gui::Color32 kWaveformInputColor = core::palette::kSignal;      // 0xffb8a390
inline constexpr gui::Color32 kWaveformDifferenceColor = core::palette::kAlert;  // 0xff7092fb
inline constexpr gui::Color32 kWaveformLabelColor = core::palette::kMutedText;   // 0xffafa39d
inline constexpr float kWaveformMinPlotHeight = 160.0f;
inline constexpr float kWaveformTraceWidth = 1.2f;
inline constexpr std::string_view kAcquiringAudioText = "Acquiring audio\u2026";

// What the view keeps between frames so that drawing allocates nothing once warmed up: the
// snapshot it copies into and the point list it reuses. Owned by the editor.
struct WaveformViewStorage {
  WaveformSnapshot snapshot{};
  std::vector<gui::Vec2> points;
};

// The scale every lane shares: 1, or the largest |input|, |output| and |output - input| of
// either channel when larger. A NaN value leaves the scale as it is; an infinite one makes it
// infinite.
float common_scale(std::span<const WaveformFrame> frames) noexcept;

// "L / R · {window ms:.1} ms · shared ±{scale:.2} FS scale · sample-aligned, zero processing
// latency", the window being 2048 frames at sample_rate_hz.
std::string waveform_caption(float sample_rate_hz, float scale);
// "L · ±{scale:.2} FS" for channel 0, "R · ..." for channel 1.
std::string waveform_lane_label(int channel, float scale);

// Appends one point per frame to `out`: frame k of N at x = left + width * k / max(N - 1, 1),
// y = centre - v / scale * half height, v the trace's value of `channel` (0 left, 1 right),
// a value that is not finite drawn as 0. Values are not clamped.
void waveform_points(std::span<const WaveformFrame> frames, gui::Rect lane, int channel, WaveformTrace trace,
                     float scale, std::vector<gui::Vec2>& out);

// One open polyline of the trace, 1.2 px wide, at scale max(scale, 1e-9); `points` is
// scratch storage.
void waveform_polyline(gui::Painter& painter, gui::Rect lane, std::span<const WaveformFrame> frames, int channel,
                       WaveformTrace trace, float scale, gui::Color32 color, std::vector<gui::Vec2>& points);

// A label whose whole text is drawn in `color`.
void legend_label(gui::Ui& ui, gui::Color32 color, std::string_view text);
// "INPUT", "AUDIBLE OUTPUT" in `output_color`, "ADDED / REMOVED · OUTPUT − INPUT".
void waveform_legend(gui::Ui& ui, gui::Color32 output_color);

// The whole monitor in the space the caller gives: legend row, caption, and the two lanes in
// a plot of the available width and at least 160 px height (or "Acquiring audio…" when the
// writer overtook all three copies). The output trace is drawn in the UI's accent.
gui::Response waveform_view(gui::Ui& ui, const WaveformBuffer& buffer, WaveformViewStorage& storage);

// The part after the copy: draws `snapshot` (ok: whether the copy was consistent) for a
// buffer at sample_rate_hz.
gui::Response draw_waveform(gui::Ui& ui, std::span<const WaveformFrame> snapshot, bool ok, float sample_rate_hz,
                            std::vector<gui::Vec2>& points);

}  // namespace brimholt::pulse
