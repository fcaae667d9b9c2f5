// The rows of the detailed compressor's editor that choose how the detector listens: delta,
// automatic makeup and the detector mode (first row of the TRANSFER / ANTICIPATION card);
// the main/aux source, the detector readout, the sidechain EQ switch and its filter type, and
// the four sidechain knobs (the SIDECHAIN -> DETECTOR card). Every edit is one begin / set /
// end gesture on the framework's setter.
// [gui thread] Stateless; the toolkit keeps the drop-downs' open state under their ids.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_lm7/src/lib/lm7_params.h"
#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::lm7 {

inline constexpr float kSidechainKnobDiameter = 60.0f;
inline constexpr std::string_view kDetectorHover =
    "Host sidechain \u00b7 detector only. External selects the DAW-routed stereo Sidechain bus. SC Mix blends "
    "Main/Aux detection only. A missing buffer retains Main fallback; routed silence never falls back. EQ affects "
    "detection, never audible audio. Detector dBFS is the actual peak/RMS block maximum.";

// The name of `value` in `names`, the nearest end's for a value outside them.
std::string_view choice_name(std::span<const std::string_view> names, std::int32_t value);

// "Detector -12.3 dBFS".
std::string detector_readout(float detector_db);

// Delta, Makeup and the detector-mode drop-down.
void lm7_detector_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const Lm7Params& params,
                           core::Color secondary);
// Internal / External, the detector readout, Sidechain EQ and the filter-type drop-down.
void lm7_sidechain_controls(gui::Ui& ui, const Lm7Params& params, const plugin::ParamSetter& setter,
                            const Lm7DetectorCell& detector, core::Color secondary);
// Filter Freq, Filter Q, SC Gain and SC Mix.
void lm7_sidechain_knobs(gui::Ui& ui, const Lm7Params& params, const plugin::ParamSetter& setter,
                         core::Color secondary);

}  // namespace brimholt::lm7
