// The compressors' history view: the newest 2048 records of a SignalHistory as a signed
// amplitude scope with a left and a right lane (aligned dry input, audible output and their
// difference, two mirrored amber guides at the detector threshold that drag the guide
// parameter), and a gain-reduction lane below. One row per compressor says what its member
// writes and which parameter its guides edit; geometry, colours and drawing are shared.
// [gui thread] Every function; it keeps nothing between frames except the drag state that
// the guide drag holds in GUI memory, and reuses its point buffers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "framework/gui/color.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/param.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::bx4 {

inline constexpr gui::Color32 kHistoryGuideColor = gui::Color32::from_rgb(0xf2, 0xc7, 0x6f);
inline constexpr float kHistoryTraceWidth = 1.2f;
inline constexpr float kHistoryPlotMinHeight = 200.0f;

// What one compressor's member of the view differs in. Texts are fmt templates; an empty
// text is not shown.
struct CompressorHistoryRow {
  std::string_view caption;            // plain label, value: window length in ms
  std::string_view guide_caption;      // amber label, value: guide level in dBFS
  std::string_view guide_hover;        // hover text of the amber label
  std::string_view plot_hover_window;  // first hover line of the plot, value: window length in ms
  std::string_view plot_hover_guide;   // second hover line of the plot, value: guide level in dBFS
  float level_per_unit;  // guide level in dB = this * the parameter's plain value; a drag writes level / this
};

enum class Compressor : std::uint8_t { Bus = 0, Detailed = 1, Optical = 2 };
const CompressorHistoryRow& compressor_history_row(Compressor member);

// The guide level in dB that `member` shows for its parameter's plain value, and the plain
// value a dragged level writes.
float history_guide_level_db(Compressor member, float plain);
float history_guide_plain(Compressor member, float level_db);

// The window length in ms of 2048 records at the ring's rate.
float history_window_ms(float sample_rate_hz);

// One frame of the view; the response is the plot area's (callers may add hover text).
gui::Response compressor_history_view(gui::Ui& ui, const SignalHistory& history, Compressor member,
                                      const plugin::FloatParam& guide, const plugin::ParamSetter& setter);

// One trace of a lane: the snapshot mapped with signal_history_points (divisor records - 1,
// at least 1; scale at least 1e-9), drawn as a 1.2 px polyline in `color`.
void history_trace_points(gui::Painter& painter, gui::Rect lane, std::span<const SignalHistoryRecord> snapshot,
                          eq::HistorySource source, eq::HistoryChannel channel, float scale, gui::Color32 color);

// The gain-reduction lane: grid lines at 0, 10, 20 and 40 dB and the 1.8 px amber trace.
void history_grid(gui::Painter& painter, gui::Rect gain_rect, std::span<const SignalHistoryRecord> snapshot);

}  // namespace brimholt::bx4
