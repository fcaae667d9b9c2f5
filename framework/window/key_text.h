// What every window system's key events share once named: the UTF-8 form of a typed code
// point, whether a text is something to type, and the modifiers that hold after a key
// event. Pure functions of their arguments. [any thread]
#pragma once

#include <string>

#include "framework/gui/input_event.h"

namespace brimholt::window {

// The UTF-8 form of a code point; empty for surrogates and values past U+10FFFF.
std::string utf8_from_codepoint(char32_t codepoint);

// Whether a UTF-8 text holds something to type: no C0 control characters and no DEL.
bool is_typed_text(const std::string& text);

// Whether a text holds exactly one UTF-8 character.
bool single_character(const std::string& text);

// The modifiers that hold after a key event: the window systems report the state before the
// event, while a key value's modifiers include the modifier key itself on press and exclude
// it on release.
gui::Modifiers modifiers_after_key(gui::Modifiers before, const std::string& key_name, bool pressed);

}  // namespace brimholt::window
