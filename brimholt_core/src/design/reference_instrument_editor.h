// The body of every product editor's central panel: gives the panel the product's accent and
// makes the editor content one vertically scrolling column, so a window smaller than the
// editor's layout still reaches every control. [gui thread]
#pragma once

#include <functional>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::core {

// A product's editor content, run once per frame inside the scroll area with the area's UI,
// the product's registry record, its id, the parameter setter and its `bypass` parameter.
using ProductContent = std::function<void(gui::Ui& ui, const ProductInfo& info, std::string_view product_id,
                                          const plugin::ParamSetter& setter, const plugin::BoolParam& bypass)>;

// The id salt of the scroll area; the scroll offset lives under it while the window is open.
inline constexpr std::string_view kReferenceEditorSalt = "reference-instrument-editor";

// Sets the UI's accent (selection stroke colour) to info.primary for it and every UI created
// inside it this frame, then runs `content` exactly once in a vertical scroll area that fills
// the panel; its scroll bar shows only when the content is taller, and it never scrolls
// horizontally.
void reference_instrument_editor(gui::Ui& ui, const ProductInfo& info, std::string_view product_id,
                                 const plugin::ParamSetter& setter, const plugin::BoolParam& bypass,
                                 const ProductContent& content);

}  // namespace brimholt::core
