#include "framework/tests/test_product/test_gain_editor.h"

#include <algorithm>
#include <string>

#include "framework/gui/containers.h"
#include "framework/gui/editor.h"
#include "framework/gui/widgets.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::test_product {

namespace {

constexpr gui::Color32 kAccent = gui::Color32::from_rgb(90, 174, 255);
constexpr gui::Color32 kTrack = gui::Color32::from_rgb(37, 45, 61);

}  // namespace

gui::Response parameter_slider(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::FloatParam& param,
                               float width) {
  // Layout: allocate the rect and sense it.
  const float height = ui.style().spacing.interact_size.y;
  auto [rect, response] = ui.allocate_exact_size({width, height}, gui::Sense::click_and_drag());
  const gui::Rect area = rect;  // a lambda may not capture a structured binding (clang)
  const auto value_at = [&area](float x) { return std::clamp((x - area.left()) / area.width(), 0.0f, 1.0f); };

  // Behaviour: edit the parameter through the setter, one gesture per drag or click.
  if (response.double_clicked()) {
    setter.begin_set_parameter(param);
    setter.set_parameter_normalized(param, param.default_normalized_value());
    setter.end_set_parameter(param);
    response.mark_changed();
  } else if (response.clicked_by(gui::PointerButton::Primary)) {
    if (const auto p = response.interact_pointer_pos()) {
      setter.begin_set_parameter(param);
      setter.set_parameter_normalized(param, value_at(p->x));
      setter.end_set_parameter(param);
      response.mark_changed();
    }
  }
  if (response.drag_started_by(gui::PointerButton::Primary)) setter.begin_set_parameter(param);
  if (response.dragged_by(gui::PointerButton::Primary)) {
    if (const auto p = response.interact_pointer_pos()) {
      setter.set_parameter_normalized(param, value_at(p->x));
      response.mark_changed();
    }
  }
  if (response.drag_stopped_by(gui::PointerButton::Primary)) setter.end_set_parameter(param);

  // Draw: track, filled part, handle.
  if (ui.is_rect_visible(rect)) {
    const gui::WidgetVisuals& v = ui.style().interact(response);
    gui::Painter painter = ui.painter();
    const float v01 = param.normalized_value();
    const gui::Rect track = gui::Rect::from_center_size(rect.center(), {rect.width(), 6.0f});
    painter.rect_filled(track, 3.0f, kTrack);
    painter.rect_filled(
        gui::Rect::from_ltrb(track.left(), track.top(), track.left() + track.width() * v01, track.bottom()), 3.0f,
        kAccent);
    painter.circle({track.left() + track.width() * v01, rect.center().y}, height * 0.4f, v.bg_fill, v.fg_stroke);
  }
  return response.on_hover_text(param.name() + ": " + param.normalized_value_to_string(param.normalized_value(), true));
}

std::unique_ptr<plugin::Editor> create_test_gain_editor(std::shared_ptr<TestGainParams> params) {
  auto editor = gui::create_editor(
      params->editor_state, [](gui::Context&) {},
      [params](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&) {
        const gui::Frame frame =
            gui::Frame::none().with_inner_margin(gui::Margin::same(24.0f)).with_fill(ui.visuals().panel_fill);
        gui::central_panel(ui, frame, [&](gui::Ui& panel) {
          panel.heading("Brimholt Test Gain");
          panel.horizontal([&](gui::Ui& row) {
            row.label("Gain");
            parameter_slider(row, setter, params->gain, 240.0f);
            row.monospace(params->gain.normalized_value_to_string(params->gain.normalized_value(), true));
          });
          const bool bypassed = params->bypass.value();
          if (panel.button(bypassed ? "Bypass: on" : "Bypass: off").clicked()) {
            setter.begin_set_parameter(params->bypass);
            setter.set_parameter_normalized(params->bypass, bypassed ? 0.0f : 1.0f);
            setter.end_set_parameter(params->bypass);
          }
        });
        ui.ctx().request_repaint();
      });
  // One heading, one slider row and a button: the layout holds in a small window.
  static_cast<gui::GuiEditor&>(*editor).set_minimum_size(kTestGainMinimumSize);
  return editor;
}

}  // namespace brimholt::test_product
