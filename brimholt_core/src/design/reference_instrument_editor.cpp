// The reference instrument editor.
#include "brimholt_core/src/design/reference_instrument_editor.h"

#include "framework/gui/containers.h"

namespace brimholt::core {

void reference_instrument_editor(gui::Ui& ui, const ProductInfo& info, std::string_view product_id,
                                 const plugin::ParamSetter& setter, const plugin::BoolParam& bypass,
                                 const ProductContent& content) {
  ui.style_mut().visuals.selection.stroke.color = info.primary;
  gui::ScrollArea::vertical().id_salt(kReferenceEditorSalt).auto_shrink(false, false).show(ui, [&](gui::Ui& area) {
    if (content) content(area, info, product_id, setter, bypass);
  });
}

}  // namespace brimholt::core
