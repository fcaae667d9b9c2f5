// The fourth section's content: the delta toggle, the latency reported to the host, two lines
// about the tracker, and four collapsible groups of knobs for the remaining parameters, each
// with a help text. The groups start closed; the GUI toolkit remembers their state by title.
// [gui thread] No state of its own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "brim_tune/src/editor/pitch_snapshot.h"
#include "brim_tune/src/lib/tune_params.h"
#include "brimholt_core/src/design/color.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::tune {

inline constexpr std::string_view kPdcHoverText = "Calculated fixed signal delay, not a live-latency guarantee.";
inline constexpr float kGroupKnobDiameter = 112.0f;

// "PDC 104.50 ms · 5016 samples"
std::string pdc_text(const PitchSnapshot& s);
// "Tracker source Left · periodicity 87%"
std::string tracker_text(const PitchSnapshot& s);
// "Analysis history + scheduling 45.3 ms (calculated, separate from PDC)"
std::string analysis_delay_text(const PitchSnapshot& s);

// One collapsible group: its title (also its id), its knobs left to right, its help text.
struct KnobGroup {
  std::string_view title;
  std::array<const plugin::Param*, 6> knobs{};  // the first `count` are used
  std::size_t count = 0;
  std::string_view help;
};
std::array<KnobGroup, 4> knob_groups(const TuneParams& p);

void advanced_monitor_panel(gui::Ui& ui, const TuneParams& p, const plugin::ParamSetter& setter,
                            const PitchSnapshot& snapshot, core::Color primary);

}  // namespace brimholt::tune
