// Fonts: named font data, families of faces, and the baked atlas of one GUI context.
//
// A family ("proportional", "monospace" or a named one) is an ordered list of font-data
// names: the first face that has a glyph draws it, later faces fill in the glyphs earlier
// ones lack, and the toolkit's own default face comes last. The default definitions hold
// DejaVu Sans in both standard families; the design system adds its faces in front
// (`add_font_data` + `insert_face`) and installs the definitions with
// `Context::set_fonts`.
//
// Every face is baked for the glyph ranges Latin-1, Latin Extended-A, Greek, General
// Punctuation, Arrows, Mathematical Operators, Geometric Shapes (and U+FFFD), at each bake
// size of its family times the window's DPI scale. Text at a size that is not baked uses
// the nearest larger bake, scaled down. [gui thread]
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/geometry.h"

struct ImFont;
struct ImFontAtlas;

namespace brimholt::gui {

struct FontFamily {
  enum class Kind : std::uint8_t { Proportional, Monospace, Named };
  Kind kind = Kind::Proportional;
  std::string name;  // Named only

  static FontFamily proportional() { return {Kind::Proportional, {}}; }
  static FontFamily monospace() { return {Kind::Monospace, {}}; }
  static FontFamily named(std::string n) { return {Kind::Named, std::move(n)}; }

  bool operator==(const FontFamily&) const = default;
  auto operator<=>(const FontFamily&) const = default;
};

// A font: size in logical points and family.
struct FontId {
  float size = 14.0f;
  FontFamily family;

  static FontId proportional(float size) { return {size, FontFamily::proportional()}; }
  static FontId monospace(float size) { return {size, FontFamily::monospace()}; }
  bool operator==(const FontId&) const = default;
};

// The bytes of one font file (TrueType/OpenType). Either a view of static data (embedded
// arrays, which outlive everything) or an owned copy.
class FontData {
 public:
  static std::shared_ptr<const FontData> from_static(const unsigned char* data, std::size_t size);
  static std::shared_ptr<const FontData> from_owned(std::vector<unsigned char> bytes);
  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  FontData() = default;
  std::vector<unsigned char> owned_;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

struct FontDefinitions {
  // Font-data name -> bytes.
  std::map<std::string, std::shared_ptr<const FontData>> font_data;
  // Family -> font-data names, most preferred first.
  std::map<FontFamily, std::vector<std::string>> families;
  // Family -> logical sizes to bake (the text-style sizes of the installed style are baked
  // as well).
  std::map<FontFamily, std::vector<float>> bake_sizes;

  // DejaVu Sans as "dejavu-sans" in the proportional and monospace families, and the bake
  // sizes the editors use.
  static FontDefinitions defaults();

  // Adds (or replaces) font data under a name. The static form keeps a pointer only.
  void add_font_data(std::string name, const unsigned char* data, std::size_t size);
  void add_font_data(std::string name, std::vector<unsigned char> bytes);
  // Inserts a face into a family's list at `position` (clamped to the list's length).
  void insert_face(const FontFamily& family, std::size_t position, std::string name);
  // Adds sizes to a family's bake list.
  void add_bake_sizes(const FontFamily& family, std::span<const float> sizes);
};

// The glyph ranges every face is baked for, as inclusive pairs.
std::span<const std::uint32_t> baked_glyph_ranges();

// The baked fonts of one context: builds the toolkit's atlas from definitions and a DPI
// scale, picks the bake for a size, measures text.
class FontSystem {
 public:
  FontSystem();
  ~FontSystem();
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  // Replaces the definitions; the atlas is rebuilt by the next `build_if_needed`.
  void set_definitions(FontDefinitions definitions);
  const FontDefinitions& definitions() const { return definitions_; }
  // Extra logical sizes to bake in every family (the runtime passes the style's
  // text-style sizes).
  void set_required_sizes(std::vector<float> sizes);

  // Rebuilds the atlas when the definitions, required sizes or scale changed; returns true
  // when it did. An atlas that fails to build with the definitions falls back to the
  // defaults (logged).
  bool build_if_needed(ImFontAtlas& atlas, float pixels_per_point);
  bool built() const { return !families_.empty(); }
  float pixels_per_point() const { return built_scale_; }

  // The bake that draws `font` and the factor from its pixels to logical points
  // (logical glyph size = bake size * factor).
  struct Pick {
    ImFont* font = nullptr;
    float scale = 1.0f;     // logical size / baked pixel size
    float baked_px = 0.0f;  // pixel size of the bake
  };
  Pick pick(const FontId& font) const;

  // Size of text in logical points: width of the longest line and lines * size. With a
  // wrap width > 0, lines are broken at word boundaries to fit.
  Vec2 text_size(std::string_view text, const FontId& font, float wrap_width = -1.0f) const;
  // Whether the family's faces have a glyph for the code point (not the fallback glyph).
  bool has_glyph(const FontFamily& family, char32_t code_point) const;
  // The logical sizes baked for a family, ascending.
  std::vector<float> baked_sizes(const FontFamily& family) const;

 private:
  bool build(ImFontAtlas& atlas, const FontDefinitions& defs, float pixels_per_point);

  struct Bake {
    float logical = 0.0f;
    float pixels = 0.0f;
    ImFont* font = nullptr;
  };
  FontDefinitions definitions_;
  FontDefinitions built_definitions_;
  std::vector<float> required_sizes_;
  std::vector<float> built_required_sizes_;
  bool dirty_ = true;
  float built_scale_ = 0.0f;
  std::map<FontFamily, std::vector<Bake>> families_;
};

}  // namespace brimholt::gui
