// The reference panel's section card.
#include "brimholt_core/src/design/reference_section.h"

#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/palette.h"

namespace brimholt::core {

gui::Id reference_section_id(std::string_view title) { return gui::Id("reference-panel").with(title); }

gui::Rect reference_section_content_rect(gui::Rect card, std::string_view title) {
  const float top = title.empty() ? 16.0f : 46.0f;
  return gui::Rect::from_ltrb(card.left() + 16.0f, card.top() + top, card.right() - 16.0f, card.bottom() - 16.0f);
}

void reference_section(gui::Ui& ui, gui::Rect card, std::string_view title, Color accent, Color second,
                       const std::function<void(gui::Ui&)>& content) {
  gui::Painter p = ui.painter();
  paint_backdrop(p, card, kSectionCornerRadius, accent, second);
  if (!title.empty()) {
    const float l = card.left();
    const float t = card.top();
    const gui::Vec2 marker[6] = {{l + 22.0f, t + 17.0f}, {l + 29.0f, t + 21.0f}, {l + 29.0f, t + 29.0f},
                                 {l + 22.0f, t + 33.0f}, {l + 15.0f, t + 29.0f}, {l + 15.0f, t + 21.0f}};
    p.closed_line(marker, gui::Stroke(1.3f, accent));
    p.line_segment({l + 22.0f, t + 24.0f}, {l + 22.0f, t + 33.0f}, gui::Stroke(1.0f, accent));
    p.text({l + 40.0f, t + 24.0f}, gui::Align2::left_center(), title, gui::FontId::proportional(16.0f), palette::kText);
  }
  gui::Ui child = ui.child_ui_with_id(reference_section_content_rect(card, title),
                                      gui::Layout::top_down(gui::Align::Min), reference_section_id(title));
  content(child);
}

}  // namespace brimholt::core
