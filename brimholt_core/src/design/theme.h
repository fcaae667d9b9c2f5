// The design system's theme: the embedded type faces ("geist", "geist-mono") in front of the
// toolkit's default faces, and one dark, rounded style whose accent (the selection stroke
// colour) is the product's primary registry colour. [gui thread] Called once per editor window
// from the editor's build step, before the first frame.
#pragma once

#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/context.h"
#include "framework/gui/fonts.h"
#include "framework/gui/style.h"

namespace brimholt::core {

// Font-data names of the design system's faces.
inline constexpr std::string_view kGeistFont = "geist";
inline constexpr std::string_view kGeistMonoFont = "geist-mono";

// The toolkit's default font definitions with Geist first in the proportional family and
// Geist Mono first in the monospace family (the default faces stay behind them as fallbacks).
gui::FontDefinitions theme_fonts();

// `base` with the toolkit's stock dark visuals and the design system's colours, rounding,
// spacing and text sizes; `accent` is the selection stroke colour (the design-system accent).
// Every other value of `base` is kept.
gui::Style theme_style(const gui::Style& base, Color accent);

// Installs the fonts and the style of product `product_id` in the context, the same style for
// the dark and the light theme. An id the registry does not hold stops the program before
// anything is installed. Calling it again installs the same fonts and style.
void install_theme(gui::Context& ctx, std::string_view product_id);

}  // namespace brimholt::core
