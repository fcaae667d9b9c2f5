/*
 * Registers the click area before the visibility check, so a tile outside the visible area still
 * answers its caller, then paints glow, fill, border and label from back to front.
 */
#include "brimholt_echo/src/widgets/choice_tile.h"

namespace brimholt::echo {

gui::Response choice_tile(gui::Ui& ui, gui::Rect rect, std::string_view salt, std::string_view label, bool selected) {
  const gui::Response r = ui.interact(rect, ui.id().with(salt), gui::Sense::click_only());
  if (!ui.is_rect_visible(rect.expand(8.0f))) return r;
  const core::Color accent = ui.visuals().selection.stroke.color;
  gui::Painter painter = ui.painter();
  // Strokes are centred on their outline: half the width out keeps the glow outside it.
  constexpr float kGlowWidth = 2.0f;
  if (selected) {
    // Outlines sit 9 and 5 points outside the tile, so the 2 point strokes cover 8 to 10 and 4 to
    // 6 points.
    for (const float grow : {8.0f, 4.0f})
      painter.rect_stroke(rect.expand(grow + kGlowWidth / 2.0f), 13.0f, gui::Stroke(kGlowWidth, accent.scaled(0.09f)));
  }
  painter.rect_filled(rect, 12.0f, selected ? accent.scaled(0.23f) : kTileFill);
  constexpr float kBorderWidth = 1.2f;
  painter.rect_stroke(rect.shrink(kBorderWidth / 2.0f), 12.0f,
                      gui::Stroke(kBorderWidth, r.hovered() || selected ? accent : kTileBorder));
  painter.text(rect.center(), gui::Align2::center_center(), label, gui::FontId::proportional(17.0f),
               selected ? kTileBrightText : kTileMutedText);
  return r;
}

}  // namespace brimholt::echo
