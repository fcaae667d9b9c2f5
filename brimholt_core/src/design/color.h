// Colours of the design system: the GUI layer's premultiplied RGBA8 colour, four 8-bit
// channels red, green, blue, alpha, whose packed 32-bit form holds red in the lowest byte and
// alpha in the highest. One type serves the registry, the theme and every painter.
// Scaling a colour (`Color::scaled`) multiplies every channel, alpha included.
// [any thread] Plain values.
#pragma once

#include "framework/gui/color.h"

namespace brimholt::core {

using Color = gui::Color32;

}  // namespace brimholt::core
