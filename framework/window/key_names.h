// Logical key names for X keysyms: the W3C KeyboardEvent.key value an editor sees ("a", "A",
// " ", "Enter", "ArrowLeft", "F5", "Shift"...), and the modifier set of an X event state.
// Pure functions of their arguments. [any thread]
#pragma once

#include <string>

#include "framework/gui/input_event.h"
#include "framework/window/key_text.h"

namespace brimholt::window {

// The key value of a keysym: a named key ("Enter"), or the typed character for printable
// keysyms (Latin-1 and Unicode keysyms, keypad digits and operators). Empty when the keysym
// has neither; the caller then falls back to the text the key produced, else "Unidentified".
std::string key_name_for_keysym(unsigned long keysym);

// The Unicode character a printable keysym types (Latin-1, U+20AC and the Unicode keysym
// range 0x01000100..0x0110FFFF), or 0 when it types none (named keys, dead keys, legacy
// non-Latin-1 keysyms).
char32_t keysym_codepoint(unsigned long keysym);

// Shift, Control, Mod1 (Alt) and Mod4 (Super) of an X event state.
gui::Modifiers modifiers_from_state(unsigned int state);

}  // namespace brimholt::window
