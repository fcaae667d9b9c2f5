// The host keyboard policy every editor hands its host: the navigation-key list, and the
// policy sent after a frame only when the keyboard state changed.
#include "framework/gui/host_keyboard_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gui/navigation_keys.h"
#include "framework/gui/widgets.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

TEST(NavigationKeys, SevenKeysInOrderWithExactCapacity) {
  const std::vector<std::string> keys = navigation_keys(kNavigationKeyNames);
  EXPECT_EQ(keys, kSevenKeys);
  EXPECT_EQ(keys.capacity(), 7u);
}

TEST(NavigationKeys, KeyValuesAreSingleCharactersOrStandardNames) {
  struct Case {
    std::string_view name;
    bool valid;
  };
  const Case cases[] = {
      {"a", true},
      {"Q", true},
      {" ", true},
      {"\u00e9", true},  // é
      {"\u20ac", true},
      {"F12", true},
      {"MediaPlayPause", true},
      {"Unidentified", true},
      {"", false},
      {"ab", false},
      {"\t", false},
      {"\x7f", false},
      {"\xc2\x85", false},  // C1 control
      {"\xff", false},      // not UTF-8
      {"arrowleft", false},
      {"Arrow Left", false},
      {"F99", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_key_value(c.name), c.valid) << "'" << c.name << "'";
}

TEST(NavigationKeysDeathTest, AnInvalidNameStopsTheProgram) {
  const std::string_view names[] = {"Enter", "NotAKey"};
  EXPECT_DEATH(navigation_keys(names), "Valid navigation key");
}

// One frame closure with a text field, the policy update after it, and what was sent.
struct PolicyRig {
  std::string text = "12.5";
  plugin::KeyboardPolicySlot slot;
  int sends = 0;
  Rect field;
  testing::GuiHarness harness{[this](Ui& ui) {
    field = TextEdit::singleline(&text).show(ui).rect;
    if (update_host_keyboard_policy(ui.ctx(), slot)) ++sends;
  }};

  void frame_with(std::vector<InputEvent> events) {
    for (auto& e : events) harness.queue(std::move(e));
    harness.run_frame();
  }
};

TEST(HostKeyboardPolicy, SentOnlyWhenTheKeyboardStateChanges) {
  PolicyRig rig;
  const Modifiers alt{.alt = true};
  const Modifiers shift{.shift = true};

  // First frame: nothing stored yet, so it sends: the navigation keys in order.
  rig.frame_with({});
  EXPECT_EQ(rig.sends, 1);
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  EXPECT_EQ(rig.harness.context().memory().get<std::uint8_t>(host_keyboard_policy_id()), 1);

  // Unchanged state: nothing is sent, even when the slot now holds something else.
  rig.slot.set({Mode::PassAll, {"sentinel"}});
  rig.harness.run_frames(3);
  EXPECT_EQ(rig.sends, 1);
  EXPECT_EQ(rig.slot.get().keys, std::vector<std::string>{"sentinel"});
  rig.slot.set({Mode::ConsumeListed, kSevenKeys});

  // Alt held: every key goes to the host; released: the navigation keys again.
  rig.frame_with({InputEvent::key_event("Alt", true, alt)});
  EXPECT_EQ(rig.sends, 2);
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  rig.frame_with({});  // still held
  EXPECT_EQ(rig.sends, 2);
  rig.frame_with({InputEvent::key_event("Alt", false, {})});
  EXPECT_EQ(rig.sends, 3);
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));

  // Shift alone is no modifier here.
  rig.frame_with({InputEvent::key_event("Shift", true, shift)});
  EXPECT_EQ(rig.sends, 3);
  rig.frame_with({InputEvent::key_event("Shift", false, {})});

  // A focused text field wins over a held Ctrl: the editor keeps every key.
  rig.harness.click(rig.field.center());
  rig.harness.run_frame();
  ASSERT_TRUE(rig.harness.context().text_input_focused());
  rig.frame_with({InputEvent::key_event("Control", true, Modifiers{.ctrl = true})});
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  EXPECT_EQ(rig.harness.context().memory().get<std::uint8_t>(host_keyboard_policy_id()), 2);
  EXPECT_EQ(rig.sends, 4);
}

}  // namespace
}  // namespace brimholt::gui
