// The section caption.
#include "brimholt_core/src/extras/section_caption.h"

namespace brimholt::core {

void section_caption(gui::Ui& ui, std::string_view text) {
  ui.add_space(8.0f);
  ui.label(gui::RichText(text).size(15.0f).strong().color(ui.visuals().selection.stroke.color));
  ui.add_space(2.0f);
}

}  // namespace brimholt::core
