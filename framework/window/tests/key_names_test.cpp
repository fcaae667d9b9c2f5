// Keysyms to logical key names, typed characters, modifier sets.
#include <gtest/gtest.h>

#include "framework/window/key_names.h"
#include <X11/X.h>
#include <X11/keysym.h>

namespace brimholt::window {
namespace {

struct KeyCase {
  unsigned long keysym;
  const char* name;
};

TEST(KeyNames, KeysymsGiveTheLogicalKeyValue) {
  const KeyCase cases[] = {
      {XK_a, "a"},
      {XK_A, "A"},
      {XK_z, "z"},
      {XK_7, "7"},
      {XK_exclam, "!"},
      {XK_space, " "},
      {XK_Return, "Enter"},
      {XK_KP_Enter, "Enter"},
      {XK_Escape, "Escape"},
      {XK_Tab, "Tab"},
      {XK_ISO_Left_Tab, "Tab"},  // Shift+Tab
      {XK_BackSpace, "Backspace"},
      {XK_Delete, "Delete"},
      {XK_Left, "ArrowLeft"},
      {XK_Right, "ArrowRight"},
      {XK_Up, "ArrowUp"},
      {XK_Down, "ArrowDown"},
      {XK_KP_Left, "ArrowLeft"},  // keypad without Num Lock
      {XK_Home, "Home"},
      {XK_End, "End"},
      {XK_Prior, "PageUp"},
      {XK_Next, "PageDown"},
      {XK_F1, "F1"},
      {XK_F12, "F12"},
      {XK_Shift_L, "Shift"},
      {XK_Control_R, "Control"},
      {XK_Alt_L, "Alt"},
      {XK_Super_L, "Meta"},
      {XK_ISO_Level3_Shift, "AltGraph"},
      {XK_Caps_Lock, "CapsLock"},
      {XK_KP_5, "5"},  // keypad with Num Lock types
      {XK_KP_Add, "+"},
      {XK_KP_Decimal, "."},
      {XK_KP_Begin, "Clear"},
      {XK_dead_acute, "Dead"},
      {XK_adiaeresis, "\xC3\xA4"},    // Latin-1 keysym: ä
      {XK_EuroSign, "\xE2\x82\xAC"},  // €
      {0x01000394, "\xCE\x94"},       // Unicode keysym: Δ
      {0x0100263A, "\xE2\x98\xBA"},   // ☺
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(key_name_for_keysym(c.keysym), c.name) << "keysym 0x" << std::hex << c.keysym;
  }
}

TEST(KeyNames, KeysymsWithoutANameOrCharacterAreEmpty) {
  // NoSymbol, a legacy Cyrillic keysym (the typed text names those) and a vendor keysym.
  for (const unsigned long keysym : {0x0UL, 0x6c1UL, 0x1008ff13UL}) {
    EXPECT_EQ(key_name_for_keysym(keysym), "") << "keysym 0x" << std::hex << keysym;
  }
}

TEST(KeyNames, Utf8EncodingCoversEveryLengthAndRefusesSurrogates) {
  EXPECT_EQ(utf8_from_codepoint(U'A'), "A");
  EXPECT_EQ(utf8_from_codepoint(U'\u00e9'), "\xC3\xA9");
  EXPECT_EQ(utf8_from_codepoint(U'\u2212'), "\xE2\x88\x92");
  EXPECT_EQ(utf8_from_codepoint(U'\U0001F3B5'), "\xF0\x9F\x8E\xB5");
  EXPECT_EQ(utf8_from_codepoint(0xd800), "");
  EXPECT_EQ(utf8_from_codepoint(0x110000), "");
}

TEST(KeyNames, ControlCharactersAreNotTypedText) {
  EXPECT_TRUE(is_typed_text("a"));
  EXPECT_TRUE(is_typed_text("\xC3\xA9"));
  EXPECT_FALSE(is_typed_text(""));
  EXPECT_FALSE(is_typed_text("\r"));
  EXPECT_FALSE(is_typed_text("\x01"));  // Ctrl+A
  EXPECT_FALSE(is_typed_text("\x7f"));
}

TEST(KeyNames, ModifiersIncludeTheModifierKeyItself) {
  const gui::Modifiers from_state = modifiers_from_state(ShiftMask | Mod4Mask | Mod2Mask /* Num Lock */);
  EXPECT_TRUE(from_state.shift);
  EXPECT_TRUE(from_state.super);
  EXPECT_FALSE(from_state.ctrl);
  EXPECT_FALSE(from_state.alt);

  // X reports the state before the event: pressing Control shows no Control yet.
  EXPECT_TRUE(modifiers_after_key(modifiers_from_state(0), "Control", true).ctrl);
  EXPECT_TRUE(modifiers_after_key(modifiers_from_state(0), "Control", true).command());
  EXPECT_FALSE(modifiers_after_key(modifiers_from_state(ControlMask), "Control", false).ctrl);
  EXPECT_TRUE(modifiers_after_key(modifiers_from_state(ControlMask), "a", true).ctrl);
}

}  // namespace
}  // namespace brimholt::window
