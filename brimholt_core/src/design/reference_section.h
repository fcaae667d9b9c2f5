// The titled section card of a product's reference panel, drawn the same way in every product
// panel: the card backdrop, a hexagon marker and the title in its top-left corner, and a
// top-down child area for the section's content. The child's id is made from
// "reference-panel" and the title (repeated titles in one frame are salted with their index),
// so a section's widget state follows its title, not the place it is drawn from.
// [gui thread]
#pragma once

#include <functional>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

inline constexpr float kSectionCornerRadius = 26.0f;

// The id of a section's child area.
gui::Id reference_section_id(std::string_view title);

// The content area of a section card: 16 px inside the card on the left, right and bottom,
// 46 px from the top under a title, 16 px with an empty title.
gui::Rect reference_section_content_rect(gui::Rect card, std::string_view title);

// Paints the card over `card` with corner radius 26 in `accent` and `second` (products pass
// the editor memory's secondary colour, or the accent when none is stored); with a non-empty
// title the hexagon marker and the 16 px title; then runs `content` in the child area,
// clipped to the card and the parent's clip. It allocates nothing in `ui`'s layout.
void reference_section(gui::Ui& ui, gui::Rect card, std::string_view title, Color accent, Color second,
                       const std::function<void(gui::Ui&)>& content);

}  // namespace brimholt::core
