// The product frame.
#include "brimholt_core/src/design/product_frame.h"

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/product_registry.h"
#include "framework/gui/containers.h"

namespace brimholt::core {

namespace {

constexpr Color kEditorFill = palette::kEditorFill;
constexpr float kBackdropInset = 19.0f;
constexpr float kBackdropRadius = 46.0f;
constexpr gui::Margin kPanelMargin{40.0f, 40.0f, 20.0f, 20.0f};

}  // namespace

bool is_filtered_editor_key(const gui::InputEvent& event) {
  switch (event.type) {
    case gui::InputEvent::Type::Key:
      return event.key == " " || event.modifiers.alt || event.modifiers.ctrl || event.modifiers.command();
    case gui::InputEvent::Type::Text: return event.text == " ";
    default: return false;
  }
}

void filter_editor_keys(gui::Context& ctx) {
  if (ctx.text_input_focused()) return;
  ctx.input().retain([](const gui::InputEvent& e) { return !is_filtered_editor_key(e); });
}

void product_frame(gui::Ui& ui, std::string_view product_id, const plugin::ParamSetter& setter,
                   const plugin::BoolParam& bypass, const ProductContent& content) {
  const ProductInfo info = product_info(product_id);
  gui::Context& ctx = ui.ctx();
  filter_editor_keys(ctx);
  store_instrument_memory(ctx, info.category, info.secondary);

  const gui::Rect full = ui.max_rect();
  const gui::Painter painter = ui.painter();
  gui::Painter(painter).rect_filled(full, 0.0f, kEditorFill);
  paint_backdrop(painter, full.shrink(kBackdropInset), kBackdropRadius, info.primary, info.secondary);

  gui::central_panel(ui, gui::Frame::none().with_inner_margin(kPanelMargin), [&](gui::Ui& panel) {
    reference_instrument_editor(panel, info, product_id, setter, bypass, content);
  });
  ctx.request_repaint();
}

}  // namespace brimholt::core
