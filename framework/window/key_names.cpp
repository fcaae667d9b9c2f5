#include "framework/window/key_names.h"

#include "framework/plugin/utf8.h"
// X headers last: their macros (None, Bool) clash with names in other headers.
#include <X11/X.h>
#include <X11/keysym.h>

#include <array>
#include <string_view>

namespace brimholt::window {

namespace {

struct NamedKey {
  unsigned long keysym;
  std::string_view name;
};

// Keys whose value is a name rather than a character. Keypad keys without Num Lock name
// the navigation key they stand for; with Num Lock they type (handled below).
constexpr std::array kNamedKeys{
    NamedKey{XK_Return, "Enter"},
    NamedKey{XK_KP_Enter, "Enter"},
    NamedKey{XK_ISO_Enter, "Enter"},
    NamedKey{XK_Escape, "Escape"},
    NamedKey{XK_Tab, "Tab"},
    NamedKey{XK_ISO_Left_Tab, "Tab"},
    NamedKey{XK_KP_Tab, "Tab"},
    NamedKey{XK_BackSpace, "Backspace"},
    NamedKey{XK_Delete, "Delete"},
    NamedKey{XK_KP_Delete, "Delete"},
    NamedKey{XK_Insert, "Insert"},
    NamedKey{XK_KP_Insert, "Insert"},
    NamedKey{XK_Left, "ArrowLeft"},
    NamedKey{XK_KP_Left, "ArrowLeft"},
    NamedKey{XK_Right, "ArrowRight"},
    NamedKey{XK_KP_Right, "ArrowRight"},
    NamedKey{XK_Up, "ArrowUp"},
    NamedKey{XK_KP_Up, "ArrowUp"},
    NamedKey{XK_Down, "ArrowDown"},
    NamedKey{XK_KP_Down, "ArrowDown"},
    NamedKey{XK_Home, "Home"},
    NamedKey{XK_KP_Home, "Home"},
    NamedKey{XK_End, "End"},
    NamedKey{XK_KP_End, "End"},
    NamedKey{XK_Page_Up, "PageUp"},
    NamedKey{XK_KP_Page_Up, "PageUp"},
    NamedKey{XK_Page_Down, "PageDown"},
    NamedKey{XK_KP_Page_Down, "PageDown"},
    NamedKey{XK_KP_Begin, "Clear"},
    NamedKey{XK_Clear, "Clear"},
    NamedKey{XK_Shift_L, "Shift"},
    NamedKey{XK_Shift_R, "Shift"},
    NamedKey{XK_Control_L, "Control"},
    NamedKey{XK_Control_R, "Control"},
    NamedKey{XK_Alt_L, "Alt"},
    NamedKey{XK_Alt_R, "Alt"},
    NamedKey{XK_Meta_L, "Meta"},
    NamedKey{XK_Meta_R, "Meta"},
    NamedKey{XK_Super_L, "Meta"},
    NamedKey{XK_Super_R, "Meta"},
    NamedKey{XK_Hyper_L, "Hyper"},
    NamedKey{XK_Hyper_R, "Hyper"},
    NamedKey{XK_ISO_Level3_Shift, "AltGraph"},
    NamedKey{XK_Mode_switch, "ModeChange"},
    NamedKey{XK_Caps_Lock, "CapsLock"},
    NamedKey{XK_Num_Lock, "NumLock"},
    NamedKey{XK_Scroll_Lock, "ScrollLock"},
    NamedKey{XK_Menu, "ContextMenu"},
    NamedKey{XK_Print, "PrintScreen"},
    NamedKey{XK_Pause, "Pause"},
    NamedKey{XK_Break, "Pause"},
    NamedKey{XK_Multi_key, "Compose"},
    NamedKey{XK_Help, "Help"},
    NamedKey{XK_Undo, "Undo"},
    NamedKey{XK_Redo, "Redo"},
    NamedKey{XK_Find, "Find"},
    NamedKey{XK_Cancel, "Cancel"},
    NamedKey{XK_Execute, "Execute"},
    NamedKey{XK_Select, "Select"},
};

// Keypad keys that type a character while Num Lock is on.
constexpr std::array kKeypadCharacters{
    NamedKey{XK_KP_Space, " "},   NamedKey{XK_KP_Equal, "="},     NamedKey{XK_KP_Multiply, "*"},
    NamedKey{XK_KP_Add, "+"},     NamedKey{XK_KP_Separator, ","}, NamedKey{XK_KP_Subtract, "-"},
    NamedKey{XK_KP_Decimal, "."}, NamedKey{XK_KP_Divide, "/"},
};

}  // namespace

char32_t keysym_codepoint(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
    return static_cast<char32_t>(keysym);
  }
  if (keysym >= 0x01000100 && keysym <= 0x0110ffff) return static_cast<char32_t>(keysym - 0x01000000);
  if (keysym == XK_EuroSign) return U'\u20ac';
  return 0;
}

std::string key_name_for_keysym(unsigned long keysym) {
  for (const auto& named : kNamedKeys) {
    if (named.keysym == keysym) return std::string(named.name);
  }
  for (const auto& typed : kKeypadCharacters) {
    if (typed.keysym == keysym) return std::string(typed.name);
  }
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return std::string(1, static_cast<char>('0' + (keysym - XK_KP_0)));
  if (keysym >= XK_F1 && keysym <= XK_F35) return "F" + std::to_string(keysym - XK_F1 + 1);
  if (keysym >= XK_dead_grave && keysym <= XK_dead_greek) return "Dead";
  const char32_t cp = keysym_codepoint(keysym);
  if (cp != 0) return utf8_from_codepoint(cp);
  return {};
}

gui::Modifiers modifiers_from_state(unsigned int state) {
  gui::Modifiers m;
  m.shift = (state & ShiftMask) != 0;
  m.ctrl = (state & ControlMask) != 0;
  m.alt = (state & Mod1Mask) != 0;
  m.super = (state & Mod4Mask) != 0;
  return m;
}

}  // namespace brimholt::window
