// Win32 messages to the editor's events: key values of virtual keys, WM_CHAR's UTF-16 text
// with surrogate pairs, repeats, pointer buttons and wheel notches in logical points, the
// pointer leaving, and focus loss releasing held keys.
#include <gtest/gtest.h>

#undef NOGDI
#include <windows.h>

#include "framework/window/win32_input.h"

namespace brimholt::window {
namespace {

using Type = gui::InputEvent::Type;

// A key with a name of its own ignores what it typed: VK_RETURN with "\r" is "Enter". For other
// keys the typed text decides, not the virtual key, so 'A' gives "a" or "A" and '1' with "!" gives
// "!". The limit of one counts characters, not bytes: the two bytes of é pass, while "ab" does
// not.
TEST(Win32Keys, VirtualKeysGiveTheLogicalKeyValue) {
  struct Case {
    unsigned vk;
    const char* typed;
    const char* name;
  };
  const Case cases[] = {
      {VK_RETURN, "\r", "Enter"},
      {VK_ESCAPE, "\x1b", "Escape"},
      {VK_TAB, "\t", "Tab"},
      {VK_BACK, "\b", "Backspace"},
      {VK_DELETE, "", "Delete"},
      {VK_LEFT, "", "ArrowLeft"},
      {VK_RIGHT, "", "ArrowRight"},
      {VK_UP, "", "ArrowUp"},
      {VK_DOWN, "", "ArrowDown"},
      {VK_PRIOR, "", "PageUp"},
      {VK_NEXT, "", "PageDown"},
      {VK_F1, "", "F1"},
      {VK_F12, "", "F12"},
      {VK_LSHIFT, "", "Shift"},
      {VK_CONTROL, "", "Control"},
      {VK_MENU, "", "Alt"},
      {VK_LWIN, "", "Meta"},
      {'A', "a", "a"},
      {'A', "A", "A"},
      {VK_SPACE, " ", " "},
      {'1', "!", "!"},
      {0xE2, "\xc3\xa9", "\xc3\xa9"},  // a key typing é
      {0xE2, "", "Unidentified"},      // a key typing nothing (a dead key)
      {0xE2, "ab", "Unidentified"},    // a key typing two characters names neither
  };
  for (const Case& c : cases) {
    // Rows share virtual keys (0xE2 has three), so a failure prints the typed text too, to tell
    // which row it was.
    EXPECT_EQ(key_name_for_virtual_key(c.vk, c.typed), c.name) << "vk " << c.vk << " typing '" << c.typed << "'";
  }
}

TEST(Win32Keys, SurrogatePairsJoinAndLoneSurrogatesAreDropped) {
  Utf16Text text;
  EXPECT_EQ(text.push(u'a'), "a");
  EXPECT_EQ(text.push(0xE9), "\xc3\xa9");
  // The first half returns nothing but is kept for the next push. Joined with 0xDFB5 it gives
  // 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
  EXPECT_EQ(text.push(0xD83C), "");  // U+1F3B5, first half
  EXPECT_EQ(text.push(0xDFB5), "\xf0\x9f\x8e\xb5");
  // The pair above used up its high half, so the same low unit now has nothing to join.
  EXPECT_EQ(text.push(0xDFB5), "") << "a low surrogate without its high one";
  EXPECT_EQ(text.push(0xD83C), "");
  EXPECT_EQ(text.push(u'b'), "b") << "a high surrogate followed by a plain unit is dropped";
}

class Win32Translator : public ::testing::Test {
 protected:
  // Returns the events of this one message, while translator_ keeps its state (half pairs, held
  // keys and buttons) from call to call. It also expects the message to be claimed as handled,
  // even where the caller then expects no events.
  gui::InputEvents send(UINT message, WPARAM w, LPARAM l, std::vector<Win32Key>* keys = nullptr) {
    gui::InputEvents out;
    EXPECT_TRUE(translator_.translate(message, w, l, out, keys)) << message;
    return out;
  }
  // Two pixels to a point, so positions come out halved.
  Win32InputTranslator translator_{2.0f};
};

TEST_F(Win32Translator, TextFromCharactersAndPairsButNotControlCodes) {
  EXPECT_EQ(send(WM_CHAR, u'x', 1).at(0).text, "x");
  EXPECT_TRUE(send(WM_CHAR, 0xD83D, 1).empty());
  const gui::InputEvents emoji = send(WM_CHAR, 0xDE00, 1);
  ASSERT_EQ(emoji.size(), 1u);
  EXPECT_EQ(emoji[0].type, Type::Text);
  EXPECT_EQ(emoji[0].text, "\xf0\x9f\x98\x80");  // U+1F600
  EXPECT_TRUE(send(WM_CHAR, 0x01, 1).empty()) << "Ctrl+A types nothing";
}

TEST_F(Win32Translator, KeysRepeatAndReleaseWithTheNameOfTheirPress) {
  std::vector<Win32Key> keys;
  const gui::InputEvents down = send(WM_KEYDOWN, VK_LEFT, 1, &keys);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].key, "ArrowLeft");
  EXPECT_TRUE(down[0].pressed);
  EXPECT_FALSE(down[0].repeat);
  // Bit 30 of a key message's LPARAM says the key was already down, which makes this press a
  // repeat. The release below sets bit 31 as well.
  const gui::InputEvents again = send(WM_KEYDOWN, VK_LEFT, static_cast<LPARAM>(0x40000001), &keys);
  EXPECT_TRUE(again.at(0).repeat);
  const gui::InputEvents up = send(WM_KEYUP, VK_LEFT, static_cast<LPARAM>(0xC0000001u), &keys);
  EXPECT_EQ(up.at(0).key, "ArrowLeft");
  EXPECT_FALSE(up.at(0).pressed);
  // One entry for each of the three key messages, so index 2 is the release.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].message, static_cast<unsigned>(WM_KEYUP));
  EXPECT_EQ(keys[2].stroke.code, static_cast<std::size_t>(VK_LEFT));
}

TEST_F(Win32Translator, PointerInLogicalPointsWheelNotchesAndLeaving) {
  const gui::InputEvents down = send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 100));
  ASSERT_EQ(down.size(), 2u);  // moved there first, then pressed
  EXPECT_EQ(down[0].type, Type::PointerMoved);
  EXPECT_FLOAT_EQ(down[1].x, 100.0f);
  EXPECT_FLOAT_EQ(down[1].y, 50.0f);
  EXPECT_TRUE(down[1].pressed);
  EXPECT_TRUE(translator_.buttons_held());
  // The leave is remembered rather than reported, and it comes out as the last event of the
  // release below.
  EXPECT_TRUE(send(WM_MOUSELEAVE, 0, 0).empty()) << "a drag goes on outside while the button is held";
  const gui::InputEvents up = send(WM_LBUTTONUP, 0, MAKELPARAM(200, 100));
  EXPECT_EQ(up.back().type, Type::PointerGone) << "the pointer is gone once the button is released outside";

  const gui::InputEvents wheel_up = send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_FLOAT_EQ(wheel_up.at(0).dy, gui::kWheelNotchPoints);
  // Two notches to the right give a negative dx, whereas a notch up gives a positive dy: the
  // horizontal sign is turned round.
  const gui::InputEvents tilt_right = send(WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA * 2), 0);
  EXPECT_FLOAT_EQ(tilt_right.at(0).dx, -2.0f * gui::kWheelNotchPoints);
}

TEST_F(Win32Translator, LosingFocusReleasesHeldKeys) {
  send(WM_SETFOCUS, 0, 0);
  send(WM_KEYDOWN, 'Q', 1);
  const gui::InputEvents lost = send(WM_KILLFOCUS, 0, 0);
  // The release of Q comes before the focus event, so no key is still down when the editor hears
  // that focus is gone.
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_EQ(lost[0].type, Type::Key);
  EXPECT_FALSE(lost[0].pressed);
  EXPECT_EQ(lost[1].type, Type::Focus);
  EXPECT_FALSE(lost[1].focused);
  EXPECT_FALSE(translator_.focused());
}

}  // namespace
}  // namespace brimholt::window
