#include "framework/gui/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brimholt::gui {
namespace {

Modifiers ctrl() { return {.ctrl = true}; }
Modifiers shift() { return {.shift = true}; }
Modifiers alt() { return {.alt = true}; }

// A compact text of an event list: "+Space" press, "-Space" release, "*a" repeat, "'x'" text.
std::string describe(const InputEvents& events) {
  std::string s;
  for (const InputEvent& e : events) {
    if (!s.empty()) s += ' ';
    switch (e.type) {
      case InputEvent::Type::Key:
        s += (e.pressed ? (e.repeat ? "*" : "+") : "-");
        if (e.modifiers.ctrl) s += "C-";
        if (e.modifiers.alt) s += "A-";
        if (e.modifiers.shift) s += "S-";
        s += e.key == " " ? "Space" : e.key;
        break;
      case InputEvent::Type::Text: s += "'" + e.text + "'"; break;
      default: s += "?"; break;
    }
  }
  return s;
}

// The product frame's kind of filter: no Space keys, no keys with Ctrl/Alt/Command, no typed
// single spaces.
bool keep_for_widgets(const InputEvent& e) {
  if (e.type == InputEvent::Type::Key) {
    if (e.key == " ") return false;
    if (e.modifiers.alt || e.modifiers.ctrl || e.modifiers.command()) return false;
  }
  if (e.type == InputEvent::Type::Text && e.text == " ") return false;
  return true;
}

struct FilterCase {
  const char* name;
  InputEvents events;
  std::function<void(Input&)> work;
  const char* remaining;   // what widgets still see afterwards
  const char* unconsumed;  // key events handed back to the host
};

class InputFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(InputFilterTest, FiltersAndConsumers) {
  const FilterCase& c = GetParam();
  Input input;
  input.begin_frame(c.events, 1.0, true);
  c.work(input);
  EXPECT_EQ(describe(input.events()), c.remaining);
  EXPECT_EQ(describe(input.unconsumed_keys()), c.unconsumed);
}

const auto kPress = [](std::string k, Modifiers m = {}) { return InputEvent::key_event(std::move(k), true, m); };
const auto kRelease = [](std::string k, Modifiers m = {}) { return InputEvent::key_event(std::move(k), false, m); };
const auto kRepeat = [](std::string k) { return InputEvent::key_event(std::move(k), true, {}, true); };
const auto kText = [](std::string t) { return InputEvent::text_event(std::move(t)); };

INSTANTIATE_TEST_SUITE_P(
    Cases, InputFilterTest,
    ::testing::Values(FilterCase{"SpacePressAndReleaseInOneFrameAreFilteredButGoToTheHost",
                                 {kPress(" "), kText(" "), kRelease(" ")},
                                 [](Input& in) { in.retain(keep_for_widgets); },
                                 "",
                                 "+Space -Space"},
                      FilterCase{"ModifiedShortcutsAreFilteredShiftStays",
                                 {kPress("z", ctrl()), kPress("Z", shift()), kPress("x", alt()), kRelease("z", ctrl())},
                                 [](Input& in) { in.retain(keep_for_widgets); },
                                 "+S-Z",
                                 "+C-z +S-Z +A-x -C-z"},
                      FilterCase{"FilterKeepsTheOrderOfTheRest",
                                 {kText("a"), kPress(" "), kText("b"), kPress("ArrowUp"), kText(" "), kText("c")},
                                 [](Input& in) { in.retain(keep_for_widgets); },
                                 "'a' 'b' +ArrowUp 'c'",
                                 "+Space +ArrowUp"},
                      FilterCase{"ConsumingTakesEveryPressAndRepeatOfTheKey",
                                 {kPress("ArrowUp"), kRepeat("ArrowUp"), kRepeat("ArrowUp"), kRelease("ArrowUp"),
                                  kPress("ArrowDown")},
                                 [](Input& in) { EXPECT_EQ(in.consume_key_presses("ArrowUp"), 3); },
                                 "-ArrowUp +ArrowDown",
                                 "-ArrowUp +ArrowDown"},
                      FilterCase{"ConsumingRespectsTheModifierCondition",
                                 {kPress("ArrowUp", ctrl()), kPress("ArrowUp"), kPress("ArrowUp", shift())},
                                 [](Input& in) {
                                   EXPECT_EQ(in.consume_key_presses("ArrowUp",
                                                                    [](const Modifiers& m) { return !m.command(); }),
                                             2);
                                 },
                                 "+C-ArrowUp",
                                 "+C-ArrowUp"},
                      FilterCase{"CountingDoesNotConsume",
                                 {kPress("Enter"), kRepeat("Enter")},
                                 [](Input& in) {
                                   EXPECT_EQ(in.count_key_presses("Enter"), 2);
                                   EXPECT_TRUE(in.key_pressed("Enter"));
                                   EXPECT_FALSE(in.key_released("Enter"));
                                 },
                                 "+Enter *Enter",
                                 "+Enter *Enter"},
                      FilterCase{"TextEventsSurviveKeyConsumers",
                                 {kPress("a"), kText("a"), kRelease("a")},
                                 [](Input& in) {
                                   EXPECT_EQ(in.consume_key_presses("a"), 1);
                                   EXPECT_EQ(in.text(), "a");
                                 },
                                 "'a' -a",
                                 "-a"},
                      FilterCase{"MarkedConsumedStaysVisibleButNotForTheHost",
                                 {kPress("Backspace"), kText("q")},
                                 [](Input& in) {
                                   in.mark_consumed(in.sequence(0));
                                   in.mark_consumed(in.sequence(1));
                                 },
                                 "+Backspace 'q'",
                                 ""}),
    [](const ::testing::TestParamInfo<FilterCase>& p) { return std::string(p.param.name); });

TEST(Input, ModifiersFollowTheModifierKeysAcrossFrames) {
  Input in;
  in.begin_frame({kPress("Shift", {})}, 0.0, true);
  EXPECT_TRUE(in.modifiers().shift);
  in.begin_frame({}, 0.1, true);
  EXPECT_TRUE(in.modifiers().shift) << "still held in a frame without events";
  EXPECT_TRUE(in.key_down("Shift"));
  in.begin_frame({kPress("Control", shift()), kRelease("Shift", {.shift = true, .ctrl = true})}, 0.2, true);
  EXPECT_FALSE(in.modifiers().shift);
  EXPECT_TRUE(in.modifiers().ctrl);
  EXPECT_TRUE(in.modifiers().command());
  // Losing window focus forgets held keys (their releases go elsewhere).
  in.begin_frame({InputEvent::focus(false)}, 0.3, false);
  EXPECT_FALSE(in.modifiers().any());
  EXPECT_FALSE(in.key_down("Control"));
  EXPECT_FALSE(in.window_focused());
}

TEST(Input, PointerPressAndReleaseInOneFrame) {
  Input in;
  in.begin_frame({InputEvent::pointer_moved(10, 10)}, 0.0, true);
  in.begin_frame({InputEvent::pointer_button(PointerButton::Primary, true, 12, 10),
                  InputEvent::pointer_button(PointerButton::Primary, false, 13, 11)},
                 0.016, true);
  EXPECT_TRUE(in.button_pressed(PointerButton::Primary));
  EXPECT_TRUE(in.button_released(PointerButton::Primary));
  EXPECT_FALSE(in.button_down(PointerButton::Primary));
  EXPECT_FALSE(in.press_origin()) << "no press origin once released";
  EXPECT_EQ(in.pointer_pos(), (Vec2{13, 11}));
  EXPECT_EQ(in.pointer_delta(), (Vec2{3, 1}));
}

TEST(Input, PressOriginWhileHeldAndPointerGone) {
  Input in;
  in.begin_frame({InputEvent::pointer_button(PointerButton::Primary, true, 5, 6)}, 0.0, true);
  in.begin_frame({InputEvent::pointer_moved(50, 60)}, 0.016, true);
  EXPECT_EQ(in.press_origin(), (Vec2{5, 6}));
  EXPECT_EQ(in.pointer_delta(), (Vec2{45, 54}));
  in.begin_frame({InputEvent::pointer_gone()}, 0.032, true);
  EXPECT_FALSE(in.pointer_pos());
  EXPECT_EQ(in.interact_pos(), (Vec2{5, 6})) << "interaction falls back to the press origin";
  EXPECT_EQ(in.pointer_delta(), (Vec2{0, 0}));
  EXPECT_TRUE(in.button_down(PointerButton::Primary));
}

TEST(Input, WheelSumsTheFrameAndCanBeTaken) {
  Input in;
  in.begin_frame({InputEvent::wheel(0, 12), InputEvent::wheel(1, -2)}, 0.0, true);
  EXPECT_EQ(in.wheel_delta(), (Vec2{1, 10}));
  EXPECT_FLOAT_EQ(in.take_wheel_delta_y(), 10.0f);
  EXPECT_EQ(in.wheel_delta(), (Vec2{1, 0}));
  in.begin_frame({}, 0.016, true);
  EXPECT_EQ(in.wheel_delta(), (Vec2{0, 0}));
}

}  // namespace
}  // namespace brimholt::gui
