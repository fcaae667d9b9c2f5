#include "framework/window/key_text.h"

#include "framework/plugin/utf8.h"

namespace brimholt::window {

std::string utf8_from_codepoint(char32_t cp) {
  std::string out;
  if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return out;
  plugin::utf8::append(out, cp);
  return out;
}

bool is_typed_text(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

bool single_character(const std::string& text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  return text.size() == length;
}

gui::Modifiers modifiers_after_key(gui::Modifiers before, const std::string& key_name, bool pressed) {
  gui::Modifiers m = before;
  if (key_name == "Shift") m.shift = pressed;
  if (key_name == "Control") m.ctrl = pressed;
  if (key_name == "Alt") m.alt = pressed;
  if (key_name == "Meta") m.super = pressed;
  return m;
}

}  // namespace brimholt::window
