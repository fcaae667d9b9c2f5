// The distortion's waveform overlay: the newest 2048 frames of the unprocessed input and the
// delivered output of the capture ring on one shared linear AUTO scale, as bright (left) and
// dim (right) traces over filled peak envelopes, optionally with the signed output-minus-input
// residual. The traces themselves are the waveform monitor's polylines; the envelopes, the
// legend, the scale labels and the footer are the overlay's own.
//
// [gui thread] waveform_overlay, waveform_lane. The range, the column partition and the texts
// are pure functions ([any thread]).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/monitor/waveform_frame.h"
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"

namespace brimholt::distortion {

using pulse::WaveformTrace;

inline constexpr std::string_view kOriginalLegend = "Original \u00b7 L/R";
inline constexpr std::string_view kProcessedLegend = "Processed \u00b7 L/R";
inline constexpr std::string_view kOverlayAcquiring = pulse::kAcquiringAudioText;
inline constexpr std::string_view kOverlayHoverText =
    "Actual original input and delivered output, overlaid as connected full-rate stereo traces. Bright/dim are L/R; "
    "filled envelopes retain every captured peak. All signals share the labeled linear AUTO range in FS: captured "
    "peak plus 15% headroom, rounded upward, with a 0.01 FS floor. Display only; audio is unchanged and silence is "
    "flat. Processed includes Mix, Output, Bypass and Delta. Advanced can add the signed output-minus-input residual; "
    "it is not an energy measurement. No synthetic waveform or spectrum.";

// Buffers the overlay reuses from frame to frame (the snapshot is 32 KiB: keep this on the
// heap). Owned by the editor's view state.
struct WaveformOverlayStorage {
  echo::WaveformSnapshot snapshot{};
  std::vector<gui::Vec2> points;
  gui::Mesh columns;
  gui::Mesh envelope;
};

// The shared AUTO range: the largest |sample| of both channels' input and output, and of
// output - input when the residual is shown (non-finite samples count as 0), with 15 % head
// room, at least 0.01 FS, rounded up to 1, 2, 2.5, 5 or 10 times its power of ten.
float overlay_range(std::span<const core::WaveformFrame> frames, bool show_residual) noexcept;

// "+{range:.3} FS" and "−{range:.3} FS".
std::string overlay_top_label(float range);
std::string overlay_bottom_label(float range);
// "{window ms:.1} ms · AUTO ±{range:.3} FS · aligned stereo capture", 2048 frames at the rate.
std::string overlay_footer(float sample_rate_hz, float range);

// The column partition of a lane `width_px` wide: max(ceil(width), 2) columns, at most 2048.
std::size_t lane_column_count(float width_px) noexcept;
// The frames [first, last) that column j of n summarises (never empty).
std::pair<std::size_t, std::size_t> lane_column_frames(std::size_t j, std::size_t n) noexcept;

// One trace with its envelope: per column a 1 px line from the column's minimum to its
// maximum (colour faded to 22 %), the gradient envelope between the peaks and the centre
// line, then the trace through all frames.
void waveform_lane(gui::Painter& painter, gui::Rect lane, std::span<const core::WaveformFrame> frames,
                   WaveformTrace trace, int channel, float range, gui::Color32 color, WaveformOverlayStorage& storage);

// Section 2 of the editor: allocates the available width by `height`, snapshots the ring and
// draws legend, grid, scale labels, the traces (or "Acquiring audio…" until a frame of the
// current capture arrived) and the footer. The processed traces use the UI's accent.
gui::Response waveform_overlay(gui::Ui& ui, const echo::WaveformCapture& capture, float height, bool show_residual,
                               WaveformOverlayStorage& storage);

}  // namespace brimholt::distortion
