#include "framework/gui/fonts.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>

#include "brimholt_framework_fonts.h"
#include "framework/plugin/log.h"

namespace brimholt::gui {

namespace {

// Inclusive pairs, zero-terminated, in the toolkit's 16-bit character type.
constexpr ImWchar kRanges[] = {
    0x0020, 0x00FF,  // Basic Latin + Latin-1 Supplement
    0x0100, 0x017F,  // Latin Extended-A
    0x0370, 0x03FF,  // Greek and Coptic
    0x2000, 0x206F,  // General Punctuation
    0x2190, 0x21FF,  // Arrows
    0x2200, 0x22FF,  // Mathematical Operators
    0x25A0, 0x25FF,  // Geometric Shapes
    0xFFFD, 0xFFFD,  // Replacement character
    0,
};

constexpr std::uint32_t kRangesWide[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F,
                                         0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF, 0xFFFD, 0xFFFD};

// Sizes the product editors draw text at (logical points); others use the nearest larger.
constexpr float kProportionalSizes[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 24, 28, 39};
constexpr float kMonospaceSizes[] = {9, 10, 11, 12, 13, 14, 16, 18};

std::vector<float> sorted_unique(std::vector<float> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](float s) { return !(s > 0.0f) || !std::isfinite(s); }), v.end());
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

bool same_definitions(const FontDefinitions& a, const FontDefinitions& b) {
  return a.font_data == b.font_data && a.families == b.families && a.bake_sizes == b.bake_sizes;
}

}  // namespace

std::shared_ptr<const FontData> FontData::from_static(const unsigned char* data, std::size_t size) {
  auto d = std::shared_ptr<FontData>(new FontData());
  d->data_ = data;
  d->size_ = size;
  return d;
}

std::shared_ptr<const FontData> FontData::from_owned(std::vector<unsigned char> bytes) {
  auto d = std::shared_ptr<FontData>(new FontData());
  d->owned_ = std::move(bytes);
  d->data_ = d->owned_.data();
  d->size_ = d->owned_.size();
  return d;
}

FontDefinitions FontDefinitions::defaults() {
  FontDefinitions d;
  d.add_font_data("dejavu-sans", fonts::dejavu_sans, fonts::dejavu_sans_size);
  d.families[FontFamily::proportional()] = {"dejavu-sans"};
  d.families[FontFamily::monospace()] = {"dejavu-sans"};
  d.bake_sizes[FontFamily::proportional()] = {std::begin(kProportionalSizes), std::end(kProportionalSizes)};
  d.bake_sizes[FontFamily::monospace()] = {std::begin(kMonospaceSizes), std::end(kMonospaceSizes)};
  return d;
}

void FontDefinitions::add_font_data(std::string name, const unsigned char* data, std::size_t size) {
  font_data[std::move(name)] = FontData::from_static(data, size);
}

void FontDefinitions::add_font_data(std::string name, std::vector<unsigned char> bytes) {
  font_data[std::move(name)] = FontData::from_owned(std::move(bytes));
}

void FontDefinitions::insert_face(const FontFamily& family, std::size_t position, std::string name) {
  auto& faces = families[family];
  position = std::min(position, faces.size());
  faces.insert(faces.begin() + static_cast<std::ptrdiff_t>(position), std::move(name));
}

void FontDefinitions::add_bake_sizes(const FontFamily& family, std::span<const float> sizes) {
  auto& list = bake_sizes[family];
  list.insert(list.end(), sizes.begin(), sizes.end());
}

std::span<const std::uint32_t> baked_glyph_ranges() { return kRangesWide; }

FontSystem::FontSystem() : definitions_(FontDefinitions::defaults()) {}
FontSystem::~FontSystem() = default;

void FontSystem::set_definitions(FontDefinitions definitions) {
  definitions_ = std::move(definitions);
  dirty_ = true;
}

void FontSystem::set_required_sizes(std::vector<float> sizes) {
  sizes = sorted_unique(std::move(sizes));
  if (sizes != required_sizes_) {
    required_sizes_ = std::move(sizes);
  }
}

bool FontSystem::build_if_needed(ImFontAtlas& atlas, float pixels_per_point) {
  if (!(pixels_per_point > 0.0f) || !std::isfinite(pixels_per_point)) pixels_per_point = 1.0f;
  const bool changed = dirty_ || families_.empty() || pixels_per_point != built_scale_ ||
                       required_sizes_ != built_required_sizes_ || !same_definitions(definitions_, built_definitions_);
  if (!changed) return false;
  if (!build(atlas, definitions_, pixels_per_point)) {
    plugin::log_error("The GUI fonts could not be built; using the default fonts");
    if (!build(atlas, FontDefinitions::defaults(), pixels_per_point)) {
      plugin::fatal("The default GUI fonts could not be built");
    }
    definitions_ = FontDefinitions::defaults();
  }
  built_definitions_ = definitions_;
  built_required_sizes_ = required_sizes_;
  built_scale_ = pixels_per_point;
  dirty_ = false;
  return true;
}

bool FontSystem::build(ImFontAtlas& atlas, const FontDefinitions& defs, float pixels_per_point) {
  atlas.Clear();
  families_.clear();
  std::set<std::string> warned;
  std::map<FontFamily, std::vector<Bake>> families;
  for (const auto& [family, faces] : defs.families) {
    std::vector<float> sizes = required_sizes_;
    if (const auto it = defs.bake_sizes.find(family); it != defs.bake_sizes.end())
      sizes.insert(sizes.end(), it->second.begin(), it->second.end());
    sizes = sorted_unique(std::move(sizes));
    auto& bakes = families[family];
    for (const float size : sizes) {
      const float px = size * pixels_per_point;
      ImFont* font = nullptr;
      for (const std::string& name : faces) {
        const auto data = defs.font_data.find(name);
        if (data == defs.font_data.end() || !data->second || data->second->bytes().empty()) {
          if (warned.insert(name).second) plugin::log_warn("GUI font data '{}' is missing; face skipped", name);
          continue;
        }
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;
        cfg.MergeMode = font != nullptr;
        cfg.OversampleH = pixels_per_point >= 1.5f ? 1 : 2;
        cfg.OversampleV = 1;
        std::snprintf(cfg.Name, sizeof(cfg.Name), "%s %.1fpx", name.c_str(), static_cast<double>(px));
        const auto bytes = data->second->bytes();
        ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                               px, &cfg, kRanges);
        if (!font) font = f;
      }
      // The toolkit's own face fills in last.
      ImFontConfig last;
      last.MergeMode = font != nullptr;
      last.SizePixels = px;
      ImFont* f = atlas.AddFontDefault(&last);
      if (!font) font = f;
      bakes.push_back({size, px, font});
    }
  }
  if (families.empty() || !atlas.Build()) {
    atlas.Clear();
    return false;
  }
  families_ = std::move(families);
  return true;
}

FontSystem::Pick FontSystem::pick(const FontId& font) const {
  auto it = families_.find(font.family);
  if (it == families_.end() || it->second.empty()) it = families_.find(FontFamily::proportional());
  if (it == families_.end() || it->second.empty()) {
    if (families_.empty()) return {};
    it = families_.begin();
  }
  const auto& bakes = it->second;
  const float size = font.size > 0.0f && std::isfinite(font.size) ? font.size : 1.0f;
  const float want = size * built_scale_;
  const Bake* chosen = &bakes.back();
  for (const Bake& b : bakes) {
    if (b.pixels >= want - 1e-3f) {
      chosen = &b;
      break;
    }
  }
  return {chosen->font, size / chosen->pixels, chosen->pixels};
}

Vec2 FontSystem::text_size(std::string_view text, const FontId& font, float wrap_width) const {
  const Pick p = pick(font);
  if (!p.font) return {};
  const float size = font.size > 0.0f && std::isfinite(font.size) ? font.size : 1.0f;
  const ImVec2 s = p.font->CalcTextSizeA(size, FLT_MAX, wrap_width > 0.0f ? wrap_width : 0.0f, text.data(),
                                         text.data() + text.size());
  return {s.x, s.y};
}

bool FontSystem::has_glyph(const FontFamily& family, char32_t code_point) const {
  if (code_point > 0xFFFF) return false;
  const auto it = families_.find(family);
  if (it == families_.end() || it->second.empty()) return false;
  return it->second.front().font->FindGlyphNoFallback(static_cast<ImWchar>(code_point)) != nullptr;
}

std::vector<float> FontSystem::baked_sizes(const FontFamily& family) const {
  std::vector<float> sizes;
  if (const auto it = families_.find(family); it != families_.end())
    for (const Bake& b : it->second) sizes.push_back(b.logical);
  return sizes;
}

}  // namespace brimholt::gui
