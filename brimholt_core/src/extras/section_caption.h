// The caption that titles a section inside a product panel: one short line of strong text in
// the design-system accent (the style's selection stroke colour), spaced so consecutive
// sections read as one column. [gui thread]
#pragma once

#include <string_view>

#include "framework/gui/ui.h"

namespace brimholt::core {

// Adds 8 points of space, the text at 15 points in the accent, then 2 points of space, in the
// UI's current layout direction.
void section_caption(gui::Ui& ui, std::string_view text);

}  // namespace brimholt::core
