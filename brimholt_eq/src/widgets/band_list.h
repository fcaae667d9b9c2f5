// The BANDS column of the band panel: one numbered chip per band shown (visible slots whose
// `present` is on), coloured by `enable`, highlighted when selected; a click selects only
// that band and a right-click opens its band menu. [gui thread]
#pragma once

#include <cstddef>
#include <string>

#include "brimholt_core/src/design/color.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

inline constexpr float kBandListMinWidth = 132.0f;

// A chip's hover text: "Band n · enabled · right-click for options" (or "disabled").
std::string band_chip_hover_text(std::size_t slot, bool enabled);

// The column: minimum width 132, button padding 8 x 4, the caption "BANDS", then the chips
// of slots 0..visible_count - 1 in a wrapping row (right to left when the enclosing layout
// prefers it). Chip text is `primary` for an enabled band and the muted grey for a disabled
// one. A primary click makes the selection exactly {slot}; a band deleted from its menu
// leaves the selection.
void band_list(gui::Ui& ui, std::size_t visible_count, const EqParams& params, core::Color primary,
               BandSelection& selection, const plugin::ParamSetter& setter);

}  // namespace brimholt::eq
