#include "framework/gui/response.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "framework/gui/context.h"
#include "framework/gui/popup_body.h"
#include "framework/gui/ui.h"

namespace brimholt::gui {

bool Response::has_focus() const { return ctx_ && ctx_->has_focus(id); }
bool Response::gained_focus() const { return ctx_ && ctx_->gained_focus(id); }
bool Response::lost_focus() const { return ctx_ && ctx_->lost_focus(id); }
void Response::request_focus() const {
  if (ctx_) ctx_->request_focus(id);
}
void Response::surrender_focus() const {
  if (ctx_) ctx_->surrender_focus(id);
}

bool Response::should_show_hover_ui() const { return ctx_ && enabled && hovered_ && !down_on_; }

Response& Response::on_hover_text(std::string_view text) {
  if (should_show_hover_ui()) ctx_->show_tooltip([text](Ui& ui) { ui.label(RichText(text)); }, 0.0f, style_);
  return *this;
}

Response& Response::on_disabled_hover_text(std::string_view text) {
  if (ctx_ && !enabled && hovered_) ctx_->show_tooltip([text](Ui& ui) { ui.label(RichText(text)); }, 0.0f, style_);
  return *this;
}

Response& Response::on_hover_ui(const std::function<void(Ui&)>& add_contents) {
  if (should_show_hover_ui()) ctx_->show_tooltip(add_contents, 0.0f, style_);
  return *this;
}

Response& Response::on_disabled_hover_ui(const std::function<void(Ui&)>& add_contents) {
  if (ctx_ && !enabled && hovered_) ctx_->show_tooltip(add_contents, 0.0f, style_);
  return *this;
}

Response& Response::on_hover_ui_width(float width, const std::function<void(Ui&)>& add_contents) {
  if (should_show_hover_ui()) ctx_->show_tooltip(add_contents, width, style_);
  return *this;
}

Response& Response::on_hover_cursor(CursorShape shape) {
  if (ctx_ && hovered_) ctx_->set_cursor_icon(shape);
  return *this;
}

bool Response::context_menu(const std::function<void(Ui&)>& add_contents) const {
  if (!ctx_) return false;
  const Id popup_id = id.with("context-menu");
  if (secondary_clicked()) ctx_->open_popup(popup_id);
  if (!ctx_->is_popup_open(popup_id)) return false;
  const std::shared_ptr<const Style> style = style_ ? style_ : ctx_->style_ptr();
  ctx_->sync_toolkit_style(*style);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize;
  if (!ImGui::BeginPopupEx(popup_id.toolkit_id(), flags)) return false;
  detail::run_popup_body(*ctx_, popup_id, UiKind::Menu, style, 0.0f, add_contents);
  ImGui::EndPopup();
  return true;
}

Response Response::union_with(const Response& o) const {
  Response r = *this;
  r.rect = rect.union_with(o.rect);
  r.interact_rect = interact_rect.union_with(o.interact_rect);
  r.sense = sense | o.sense;
  r.enabled = enabled || o.enabled;
  r.hovered_ = hovered_ || o.hovered_;
  r.contains_pointer_ = contains_pointer_ || o.contains_pointer_;
  for (int i = 0; i < 3; ++i) {
    r.clicked_[i] = clicked_[i] || o.clicked_[i];
    r.double_[i] = double_[i] || o.double_[i];
  }
  r.keyboard_activated_ = keyboard_activated_ || o.keyboard_activated_;
  r.drag_started_ = drag_started_ || o.drag_started_;
  r.dragged_ = dragged_ || o.dragged_;
  r.drag_stopped_ = drag_stopped_ || o.drag_stopped_;
  r.down_on_ = down_on_ || o.down_on_;
  if (!r.interact_pos_) r.interact_pos_ = o.interact_pos_;
  if (!r.hover_pos_) r.hover_pos_ = o.hover_pos_;
  if (!r.press_origin_) r.press_origin_ = o.press_origin_;
  if (!r.style_) r.style_ = o.style_;
  r.changed_ = changed_ || o.changed_;
  return r;
}

}  // namespace brimholt::gui
