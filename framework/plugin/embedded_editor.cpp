#include "framework/plugin/embedded_editor.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "framework/plugin/log.h"

namespace brimholt::plugin {

namespace {

std::uint32_t clamp_side(double side) {
  if (!(side >= 1.0)) return 1;  // also NaN
  return static_cast<std::uint32_t>(std::min(std::lround(side), static_cast<long>(EmbeddedEditor::kMaxSidePixels)));
}

}  // namespace

EmbeddedEditor::EmbeddedEditor(std::unique_ptr<Editor> editor) : editor_(std::move(editor)) {
  assert(editor_ != nullptr);
  window_size_ = editor_->size();
}

EmbeddedEditor::~EmbeddedEditor() { close(); }

float EmbeddedEditor::scale() const {
  const float s = editor_->scale_factor();
  return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

PixelSize EmbeddedEditor::to_pixels(EditorSize logical) const {
  const double s = static_cast<double>(scale());
  return {clamp_side(logical.width * s), clamp_side(logical.height * s)};
}

EditorSize EmbeddedEditor::to_logical(PixelSize pixels) const {
  const double s = static_cast<double>(scale());
  const auto side = [s](std::uint32_t v) { return clamp_side(static_cast<double>(std::min(v, kMaxSidePixels)) / s); };
  return {side(pixels.width), side(pixels.height)};
}

PixelSize EmbeddedEditor::adjust(PixelSize wanted) const { return to_pixels(editor_->adjust_size(to_logical(wanted))); }

bool EmbeddedEditor::set_size(PixelSize pixels) {
  if (pixels.width == 0 || pixels.height == 0) return false;
  const EditorSize logical = editor_->adjust_size(to_logical(pixels));
  if (!editor_->set_size(logical)) return false;
  ++resizes_;
  window_size_ = logical;
  if (window_) window_->set_size(logical);
  return true;
}

bool EmbeddedEditor::set_scale(float scale) {
  if (!std::isfinite(scale) || scale <= 0.0f) return false;
  return editor_->set_scale_factor(scale);
}

bool EmbeddedEditor::reopen(std::string* error) {
  if (!window_) {
    if (error) *error = "no window is open";
    return false;
  }
  // Close first: two windows of one editor at once would share its open state.
  const std::uintptr_t parent = parent_;
  std::shared_ptr<GuiContext> context = std::move(context_);
  const bool shown = shown_;
  window_.reset();
  parent_ = 0;
  shown_ = false;
  if (!open(parent_kind_, parent, std::move(context), error)) {
    close();
    return false;
  }
  if (shown) show();
  return true;
}

float EmbeddedEditor::drawn_scale() const {
  const float s = window_ ? window_->scale() : 0.0f;
  return std::isfinite(s) && s > 0.0f ? s : window_scale_;
}

bool EmbeddedEditor::open(ParentWindow::Kind kind, std::uintptr_t parent, std::shared_ptr<GuiContext> context,
                          std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (parent == 0 || kind == ParentWindow::Kind::TopLevel) return fail("no parent window was given");
  if (!context) return fail("no GUI context");
  if (window_ && parent == parent_ && kind == parent_kind_) return true;
  if (window_) {
    window_.reset();
    parent_ = 0;
  }
  // The host sized its window for the scale the editor had before opening; a window that
  // opens at another (its monitor's) is negotiated afterwards.
  const float host_scale = scale();
  ParentWindow where;
  where.kind = kind;
  where.handle = parent;
  window_ = editor_->spawn(where, context);
  if (!window_) {
    const std::string why = editor_->spawn_error();
    return fail(why.empty() ? "the editor opened no window" : why);
  }
  parent_kind_ = kind;
  parent_ = parent;
  context_ = std::move(context);
  window_scale_ = host_scale;
  window_size_ = editor_->size();
  // Windows open mapped; one the host has not shown yet stays out of sight.
  if (!shown_) window_->hide();
  return true;
}

void EmbeddedEditor::close() {
  window_.reset();
  context_.reset();
  parent_ = 0;
  shown_ = false;
}

void EmbeddedEditor::show() {
  shown_ = true;
  if (window_) window_->show();
}

void EmbeddedEditor::hide() {
  shown_ = false;
  if (window_) window_->hide();
}

void EmbeddedEditor::idle() {
  if (window_) window_->idle();
}

bool EmbeddedEditor::negotiate_size(const std::function<bool(PixelSize)>& ask) {
  if (!window_) return false;
  const EditorSize wanted = editor_->size();
  const float drawn = drawn_scale();
  if (drawn != window_scale_) {
    // The window took the system's new scale: same logical size, other pixels. The window
    // already has them; the host is asked to follow.
    window_scale_ = drawn;
    window_size_ = wanted;
    ask(to_pixels(wanted));
    return true;
  }
  if (wanted == window_size_) return false;
  const std::uint64_t resizes = resizes_;
  const bool granted = ask(to_pixels(wanted));
  if (resizes_ != resizes || !window_) return true;  // the host already chose a size
  if (granted) {
    window_size_ = wanted;
    window_->set_size(wanted);
  } else {
    editor_->set_size(window_size_);
  }
  return true;
}

}  // namespace brimholt::plugin
