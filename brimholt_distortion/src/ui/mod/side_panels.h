// Three pieces of the distortion editor that the panel places: the body of the
// "Advanced · Distortion" window (routing and capture, crossover fields, the EQ node
// settings and the processing notes), the true-peak meter of section 4 and the clip-stage
// transfer view of section 9. They keep no state of their own. [gui thread]
#pragma once

#include <string_view>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_distortion/src/lib/distortion_params.h"
#include "brimholt_distortion/src/ui/mod/distortion_view_state.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::distortion {

inline constexpr std::string_view kAdvancedTitle = "Advanced \u00b7 Distortion";
inline constexpr std::string_view kAdvancedId = "distortion-advanced";
inline constexpr std::string_view kResidualCheckbox = "Show signed residual on waveform";
inline constexpr std::string_view kClipCaption = "CLIP STAGE \u00b7 TRANSFER";
inline constexpr std::string_view kTruePeakHoverText =
    "Measured delivered-output true peak, separate L/R. Includes the final Mix, Output and Bypass/Delta audition "
    "route.";
inline constexpr std::string_view kClipHoverText =
    "Actual memoryless clipping stage: horizontal post-drive/pre-clip amplitude \u00b12 FS; vertical clip output "
    "\u00b11.5 FS. Model input/tone filters, multiband, EQ, Mix and Output are excluded. Not a measured waveform or a "
    "complete model frequency response.";

// The true-peak scale: -48 dBTP at y1 (bottom), 0 dBTP at y0; values outside (and -inf or
// NaN) pinned to its ends.
float true_peak_y(float dbtp, float y0, float y1) noexcept;

// The Advanced window's contents.
void advanced_window_body(gui::Ui& ui, const plugin::ParamSetter& setter, const DistortionParams& params,
                          DistortionViewState& view, float sample_rate_hz);

// Section 4: the L and R bars of the delivered true peak on a -48..0 dBTP scale, over the
// available width and `height`.
void true_peak_panel(gui::Ui& ui, const core::MeterReadout& readout, float height);

// Section 9: the clip law of the selected model and character (from the fixed table).
void clip_transfer_panel(gui::Ui& ui, const DistortionParams& params);

}  // namespace brimholt::distortion
