// Text with its settings, as labels and buttons take it: size, family (monospace or
// proportional), text style, colour, strong and weak. Strong text is drawn in the style's
// strong colour (a colour, not a face). [gui thread]
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/gui/color.h"
#include "framework/gui/fonts.h"
#include "framework/gui/style.h"

namespace brimholt::gui {

class RichText {
 public:
  RichText() = default;
  RichText(std::string text) : text_(std::move(text)) {}  // NOLINT: implicit on purpose
  RichText(std::string_view text) : text_(text) {}        // NOLINT
  RichText(const char* text) : text_(text) {}             // NOLINT

  RichText& size(float points) {
    size_ = points;
    return *this;
  }
  RichText& text_style(TextStyle s) {
    text_style_ = s;
    return *this;
  }
  RichText& small() { return text_style(TextStyle::Small); }
  RichText& heading() { return text_style(TextStyle::Heading); }
  RichText& family(FontFamily f) {
    family_ = std::move(f);
    return *this;
  }
  RichText& monospace() { return family(FontFamily::monospace()); }
  RichText& proportional() { return family(FontFamily::proportional()); }
  RichText& color(Color32 c) {
    color_ = c;
    return *this;
  }
  RichText& strong() {
    strong_ = true;
    return *this;
  }
  RichText& weak() {
    weak_ = true;
    return *this;
  }

  const std::string& text() const { return text_; }
  bool is_empty() const { return text_.empty(); }

  // The font: explicit size and family first, else those of the text style (explicit,
  // the style's override, else `fallback`). An explicit monospace family without a text
  // style takes the Monospace style's size.
  FontId font(const Style& style, TextStyle fallback) const;
  // The colour: explicit, else strong, else weak, else `fallback`.
  Color32 color_or(const Style& style, Color32 fallback) const;
  std::optional<Color32> explicit_color() const { return color_; }

 private:
  std::string text_;
  std::optional<float> size_;
  std::optional<TextStyle> text_style_;
  std::optional<FontFamily> family_;
  std::optional<Color32> color_;
  bool strong_ = false;
  bool weak_ = false;
};

inline FontId RichText::font(const Style& style, TextStyle fallback) const {
  TextStyle ts = text_style_.value_or(style.override_text_style.value_or(fallback));
  if (!text_style_ && family_ && family_->kind == FontFamily::Kind::Monospace) ts = TextStyle::Monospace;
  FontId f = style.font(ts);
  if (size_) f.size = *size_;
  if (family_) f.family = *family_;
  return f;
}

inline Color32 RichText::color_or(const Style& style, Color32 fallback) const {
  if (color_) return *color_;
  if (strong_) return style.visuals.strong_text_color();
  if (weak_) return style.visuals.weak_text_color();
  return fallback;
}

}  // namespace brimholt::gui
