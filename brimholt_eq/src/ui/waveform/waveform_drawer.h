// The equaliser's "Input / output / difference waveforms" drawer: the newest 2048 captured
// frames as time-domain traces, one lane per channel at a fixed scale of +-1 full scale,
// with the input (aligned dry), the audible output and their difference in each lane.
// [gui thread] Reads the capture ring through its validated copy; draws nothing in a frame
// whose copy failed. Uses the buffers it is given (no allocation once they have grown).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "brimholt_eq/src/shared/signal_history_view.h"
#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"
#include "framework/gui/ui.h"

namespace brimholt::eq {

inline constexpr std::size_t kWaveformFrames = 2048;
inline constexpr float kWaveformAreaHeight = 158.0f;

// "L / R independent · {2048 x 1000 / rate, one decimal} ms · signed linear amplitude".
std::string waveform_caption(float sample_rate_hz);

// One trace of one channel over a lane: the oldest record on the left edge, the newest on
// the right edge, +-scale (raised to 1e-9 at least) at the lane's top and bottom, as an open
// polyline 1.2 wide clipped to the lane. `points` is reused.
void history_lane_trace(gui::Painter& painter, gui::Rect lane, std::span<const CaptureFrame> records,
                        HistorySource source, HistoryChannel channel, float scale, gui::Color32 color,
                        std::vector<gui::Vec2>& points);

// The drawer content: legend, caption and the two lanes. `frames` and `points` are reused.
void waveform_drawer(gui::Ui& ui, const CaptureBuffer& capture, std::vector<CaptureFrame>& frames,
                     std::vector<gui::Vec2>& points);

}  // namespace brimholt::eq
