// Logical key names for X keysyms: the W3C KeyboardEvent.key value an editor sees ("a", "A",
// " ", "Enter", "ArrowLeft", "F5", "Shift"...), and the modifier set of an X event state.
// Pure functions of their arguments. [any thread]
#pragma once

#include <string>

#include "framework/gui/input_event.h"

namespace brimholt::window {

// The key value of a keysym: a named key ("Enter"), or the typed character for printable
// keysyms (Latin-1 and Unicode keysyms, keypad digits and operators). Empty when the keysym
// has neither; the caller then falls back to the text the key produced, else "Unidentified".
std::string key_name_for_keysym(unsigned long keysym);

// The Unicode character a printable keysym types (Latin-1, U+20AC and the Unicode keysym
// range 0x01000100..0x0110FFFF), or 0 when it types none (named keys, dead keys, legacy
// non-Latin-1 keysyms).
char32_t keysym_codepoint(unsigned long keysym);

// The UTF-8 form of a code point; empty for surrogates and values past U+10FFFF.
std::string utf8_from_codepoint(char32_t codepoint);

// Whether a UTF-8 text holds something to type: no C0 control characters and no DEL.
bool is_typed_text(const std::string& text);

// Shift, Control, Mod1 (Alt) and Mod4 (Super) of an X event state.
gui::Modifiers modifiers_from_state(unsigned int state);

// The modifiers that hold after a key event: X reports the state before the event, while a
// key value's modifiers include the modifier key itself on press and exclude it on release.
gui::Modifiers modifiers_after_key(gui::Modifiers before, const std::string& key_name, bool pressed);

}  // namespace brimholt::window
