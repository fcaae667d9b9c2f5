// Standard widgets with options: labels (wrapping, truncated with an ellipsis, clickable),
// buttons (fill, stroke, rounding, minimum size, selected), selectable labels, check boxes,
// separators, single-line text fields and numeric drag values. Shorthands for the plain
// forms are on `Ui` (`ui.label(...)`, `ui.button(...)`). [gui thread]
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/ui.h"

namespace brimholt::gui {

class Label {
 public:
  explicit Label(RichText text) : text_(std::move(text)) {}
  // Wrap at the available width (default: in vertical layouts and tooltips).
  Label& wrap(bool on) {
    wrap_ = on;
    return *this;
  }
  // One line, cut with "…" to the available width.
  Label& truncate() {
    truncate_ = true;
    return *this;
  }
  Label& sense(Sense s) {
    sense_ = s;
    return *this;
  }
  // Text selection is not offered by this toolkit; the setting is accepted and ignored.
  Label& selectable(bool) { return *this; }
  Response show(Ui& ui) const;

 private:
  RichText text_;
  std::optional<bool> wrap_;
  bool truncate_ = false;
  Sense sense_ = Sense::hover();
};

// The text cut with "…" so that it fits `max_width` at `font` (unchanged when it fits).
std::string truncate_text(const FontSystem& fonts, std::string_view text, const FontId& font, float max_width);

class Button {
 public:
  explicit Button(RichText text) : text_(std::move(text)) {}
  Button& fill(Color32 c) {
    fill_ = c;
    return *this;
  }
  Button& stroke(Stroke s) {
    stroke_ = s;
    return *this;
  }
  Button& rounding(float r) {
    rounding_ = r;
    return *this;
  }
  Button& min_size(Vec2 s) {
    min_size_ = s;
    return *this;
  }
  // Drawn in the selection colours.
  Button& selected(bool on) {
    selected_ = on;
    return *this;
  }
  // No frame unless hovered or pressed.
  Button& frame(bool on) {
    frame_ = on;
    return *this;
  }
  Button& small() {
    small_ = true;
    return *this;
  }
  Button& sense(Sense s) {
    sense_ = s;
    return *this;
  }
  // A caption wider than the available width breaks between words onto further lines
  // (each centred) instead of running past the row's end.
  Button& wrap(bool on) {
    wrap_ = on;
    return *this;
  }
  Response show(Ui& ui) const;

 private:
  RichText text_;
  std::optional<Color32> fill_;
  std::optional<Stroke> stroke_;
  std::optional<float> rounding_;
  Vec2 min_size_;
  bool selected_ = false;
  bool frame_ = true;
  bool small_ = false;
  bool wrap_ = false;
  Sense sense_ = Sense::click_only();
};

// The words of `text` in lines no wider than `max_width` (a word wider than that keeps a
// line of its own).
std::vector<std::string> wrap_words(const FontSystem& fonts, std::string_view text, const FontId& font,
                                    float max_width);

// A label drawn highlighted when selected; in a drop-down list a click closes the list.
class SelectableLabel {
 public:
  SelectableLabel(bool selected, RichText text) : selected_(selected), text_(std::move(text)) {}
  Response show(Ui& ui) const;

 private:
  bool selected_;
  RichText text_;
};

class Checkbox {
 public:
  Checkbox(bool* value, RichText text) : value_(value), text_(std::move(text)) {}
  Response show(Ui& ui) const;

 private:
  bool* value_;
  RichText text_;
};

// A single-line text field (the toolkit's native text input). The response reports
// changed while typing, has_focus while it holds the keyboard, lost_focus in the frame it
// lets go (Enter, Escape or a click elsewhere). A focus request (ctx.request_focus or
// response.request_focus) is taken from the next frame on.
class TextEdit {
 public:
  static TextEdit singleline(std::string* text) { return TextEdit(text); }
  TextEdit& id(Id id) {
    id_ = id;
    return *this;
  }
  TextEdit& desired_width(float w) {
    width_ = w;
    return *this;
  }
  TextEdit& hint_text(std::string hint) {
    hint_ = std::move(hint);
    return *this;
  }
  TextEdit& font(FontId f) {
    font_ = std::move(f);
    return *this;
  }
  TextEdit& text_color(Color32 c) {
    color_ = c;
    return *this;
  }
  TextEdit& frame(bool on) {
    frame_ = on;
    return *this;
  }
  Response show(Ui& ui) const;

 private:
  explicit TextEdit(std::string* text) : text_(text) {}
  std::string* text_;
  std::optional<Id> id_;
  std::optional<float> width_;
  std::string hint_;
  std::optional<FontId> font_;
  std::optional<Color32> color_;
  bool frame_ = true;
};

// A number edited by dragging horizontally (speed per point of pointer movement) or by
// typing after a double-click; clamped to the range. The response reports changed when
// the value changed.
class DragValue {
 public:
  explicit DragValue(float* value) : fvalue_(value) {}
  explicit DragValue(int* value) : ivalue_(value) {}
  DragValue& speed(float s) {
    speed_ = s;
    return *this;
  }
  DragValue& range(float lo, float hi) {
    min_ = lo;
    max_ = hi;
    return *this;
  }
  // Fixed number of decimals; without it the decimals follow the speed (0 at speed >= 1,
  // 1 at 0.1, ...).
  DragValue& fixed_decimals(int n) {
    decimals_ = n;
    return *this;
  }
  DragValue& prefix(std::string p) {
    prefix_ = std::move(p);
    return *this;
  }
  DragValue& suffix(std::string s) {
    suffix_ = std::move(s);
    return *this;
  }
  DragValue& id(Id id) {
    id_ = id;
    return *this;
  }
  DragValue& width(float w) {
    width_ = w;
    return *this;
  }
  Response show(Ui& ui) const;

 private:
  float* fvalue_ = nullptr;
  int* ivalue_ = nullptr;
  float speed_ = 1.0f;
  float min_ = -1.0e30f;
  float max_ = 1.0e30f;
  std::optional<int> decimals_;
  std::string prefix_;
  std::string suffix_;
  std::optional<Id> id_;
  std::optional<float> width_;
};

// A horizontal bar filled to a fraction (clamped to 0..1; NaN shows empty).
class ProgressBar {
 public:
  explicit ProgressBar(float fraction) : fraction_(fraction) {}
  ProgressBar& desired_width(float w) {
    width_ = w;
    return *this;
  }
  ProgressBar& fill(Color32 c) {
    fill_ = c;
    return *this;
  }
  Response show(Ui& ui) const;

 private:
  float fraction_;
  std::optional<float> width_;
  std::optional<Color32> fill_;
};

}  // namespace brimholt::gui
