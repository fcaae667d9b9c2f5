// Responses of one probe widget to scripted pointer and keyboard input, frame by frame.
#include "framework/gui/response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gui/ui.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

// kInside is the centre of the probe, and the moves made from it below are at most 20 points
// sideways and 7 up, so they end inside. A script has to go to kOutside to lose the hover.
constexpr Rect kProbe = Rect::from_ltrb(100, 100, 200, 140);
constexpr Vec2 kInside{150, 120};
constexpr Vec2 kOutside{400, 400};

// Flags of a response as a short text: hover, down, click, dbl, sec, key, start, drag, stop.
std::string flags(const Response& r) {
  // Names are joined by one space in the order of the add calls, so a frame can be compared as one
  // string; a response with no flag set gives "".
  std::string s;
  const auto add = [&s](bool on, const char* name) {
    if (!on) return;
    if (!s.empty()) s += ' ';
    s += name;
  };
  add(r.hovered(), "hover");
  add(r.is_pointer_button_down_on(), "down");
  // Asks for the primary button alone, so a secondary click shows as "sec" without "click".
  add(r.clicked_by(PointerButton::Primary), "click");
  add(r.double_clicked(), "dbl");
  add(r.secondary_clicked(), "sec");
  add(r.keyboard_activated(), "key");
  add(r.drag_started(), "start");
  add(r.dragged(), "drag");
  add(r.drag_stopped(), "stop");
  return s;
}

// One frame of a script: events to deliver, and seconds to wait before it.
struct Step {
  InputEvents events;
  double wait = 0.0;
};

Step move(Vec2 p) { return {{InputEvent::pointer_moved(p.x, p.y)}}; }
// The move comes first in the same frame, so a step can press at a place the pointer was not at
// before.
Step press(Vec2 p, PointerButton b = PointerButton::Primary) {
  return {{InputEvent::pointer_moved(p.x, p.y), InputEvent::pointer_button(b, true, p.x, p.y)}};
}
Step release(Vec2 p, PointerButton b = PointerButton::Primary) {
  return {{InputEvent::pointer_moved(p.x, p.y), InputEvent::pointer_button(b, false, p.x, p.y)}};
}
// Changes its own copy of the step and returns it, so it can wrap a press or release inside a
// script.
Step after(double seconds, Step s) {
  s.wait = seconds;
  return s;
}

struct Script {
  const char* name;
  Sense sense;
  std::vector<Step> steps;
  // One string for each step; frames run for a wait are not recorded. The vectors are compared
  // whole, so a missing entry fails as well.
  std::vector<std::string> expected;  // flags per step
};

class ResponseScriptTest : public ::testing::TestWithParam<Script> {};

TEST_P(ResponseScriptTest, FlagsPerFrame) {
  const Script& s = GetParam();
  std::string last;
  // The callback overwrites `last` in every frame, so after a run it holds the newest frame's
  // flags. It captures by reference, which is why `last` is declared before the harness.
  testing::GuiHarness h([&](Ui& ui) { last = flags(ui.interact(kProbe, Id("probe"), s.sense)); });
  // Parks the pointer off the probe, so no script starts with a hover left over from the setup.
  h.move_to({10, 10});
  h.run_frames(2);  // the probe is known to the hit test from the previous frame on
  std::vector<std::string> got;
  for (const Step& step : s.steps) {
    if (step.wait > 0.0) {
      // Counts 60 frames to the second and rounds down: a wait of 0.5 runs 30 idle frames before
      // the step's own frame.
      const int frames = static_cast<int>(step.wait * 60.0);
      h.run_frames(frames);
    }
    // All events of a step are queued before its single frame. PressAndReleaseInOneFrame depends
    // on this, as its three events must arrive together.
    for (const InputEvent& e : step.events) h.queue(e);
    h.run_frame();
    got.push_back(last);
  }
  EXPECT_EQ(got, s.expected);
}

const Vec2 kSmallMove = kInside + Vec2{4, 0};  // under the 6-point drag threshold
// At (160, 120), still inside the probe, so the drag scripts that use it keep "hover" throughout.
const Vec2 kPastThreshold = kInside + Vec2{10, 0};

// Each name becomes part of a test name, so it must be unique and made of letters and digits. In
// the threshold script "start" lasts one frame, "drag" runs up to and including the release, and
// "stop" replaces "click" there. A drag-only widget has no click to tell apart, so it starts on
// the press. A drag goes on without "hover" once the pointer has left. A press begun outside holds
// back even "hover" until the button is up.
INSTANTIATE_TEST_SUITE_P(
    Pointer, ResponseScriptTest,
    ::testing::Values(
        Script{"Click", Sense::click_and_drag(), {press(kInside), release(kInside)}, {"hover down", "hover click"}},
        Script{"SmallMoveIsStillAClick",
               Sense::click_and_drag(),
               {press(kInside), move(kSmallMove), release(kSmallMove)},
               {"hover down", "hover down", "hover click"}},
        Script{"DragPastTheThresholdIsNotAClick",
               Sense::click_and_drag(),
               {press(kInside), move(kPastThreshold), move(kPastThreshold + Vec2{5, 0}), release(kPastThreshold)},
               {"hover down", "hover down start drag", "hover down drag", "hover drag stop"}},
        Script{"ClickOnlyWidgetIgnoresMovement",
               Sense::click_only(),
               {press(kInside), move(kPastThreshold), release(kPastThreshold)},
               {"hover down", "hover down", "hover click"}},
        Script{"ReleaseOutsideIsNoClick", Sense::click_only(), {press(kInside), release(kOutside)}, {"hover down", ""}},
        Script{"DragReleasedOutside",
               Sense::click_and_drag(),
               {press(kInside), move(kOutside), release(kOutside)},
               {"hover down", "down start drag", "drag stop"}},
        Script{"DragOnlyStartsOnThePress",
               Sense::drag_only(),
               {press(kInside), release(kInside)},
               {"hover down start drag", "hover drag stop"}},
        Script{"DoubleClick",
               Sense::click_and_drag(),
               {press(kInside), release(kInside), press(kInside), release(kInside)},
               {"hover down", "hover click", "hover down", "hover click dbl"}},
        Script{"SlowSecondClickIsNotADoubleClick",
               Sense::click_and_drag(),
               {press(kInside), release(kInside), after(0.5, press(kInside)), release(kInside)},
               {"hover down", "hover click", "hover down", "hover click"}},
        Script{"SecondaryClick",
               Sense::click_only(),
               {press(kInside, PointerButton::Secondary), release(kInside, PointerButton::Secondary)},
               {"hover down", "hover sec"}},
        Script{"PressOutsideThenEnteringIsNothing",
               Sense::click_and_drag(),
               {press(kOutside), move(kInside), release(kInside)},
               {"", "", "hover"}},
        Script{"HoverOnlySenseNeverClicks", Sense::hover(), {press(kInside), release(kInside)}, {"hover", "hover"}},
        Script{"PressAndReleaseInOneFrame",
               Sense::click_and_drag(),
               {{{InputEvent::pointer_moved(kInside.x, kInside.y),
                  InputEvent::pointer_button(PointerButton::Primary, true, kInside.x, kInside.y),
                  InputEvent::pointer_button(PointerButton::Primary, false, kInside.x, kInside.y)}}},
               {"hover click"}}),
    [](const ::testing::TestParamInfo<Script>& p) { return std::string(p.param.name); });

TEST(Response, KeyboardActivationOfAFocusedWidgetIsAClick) {
  bool clicked = false;
  bool activated = false;
  bool focus_now = false;
  testing::GuiHarness h([&](Ui& ui) {
    Response r = ui.interact(kProbe, Id("probe"), Sense::click_only());
    // A one-shot request: if it were repeated each frame, the widget would take the focus back
    // after the click elsewhere at the end.
    if (focus_now) {
      r.request_focus();
      focus_now = false;
    }
    clicked = r.clicked();
    activated = r.keyboard_activated();
  });
  h.run_frames(2);
  h.key("Enter");
  h.run_frame();
  EXPECT_FALSE(clicked) << "Enter without focus activates nothing";
  // One key call delivers a press and a release, and with no focused widget both are left over.
  EXPECT_EQ(h.last_output().unconsumed_keys.size(), 2u);

  // The focus is requested in a frame of its own, so the widget already holds it when Enter
  // arrives.
  focus_now = true;
  h.run_frame();
  h.key("Enter");
  h.run_frame();
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(activated);
  // An ASSERT, because the next line indexes the first entry.
  ASSERT_EQ(h.last_output().unconsumed_keys.size(), 1u) << "the press was consumed, the release was not";
  EXPECT_FALSE(h.last_output().unconsumed_keys[0].pressed);

  h.key(" ");
  h.run_frame();
  EXPECT_TRUE(clicked) << "Space activates too";

  // A press elsewhere takes the focus away.
  h.click(kOutside);
  h.key("Enter");
  h.run_frame();
  EXPECT_FALSE(clicked);
}

TEST(Response, LaterWidgetOnTopTakesThePressAndTheHover) {
  std::string below;
  std::string above;
  testing::GuiHarness h([&](Ui& ui) {
    // Both rects contain kInside; the order of the two interact calls alone decides which widget
    // is on top.
    below = flags(ui.interact(kProbe, Id("below"), Sense::click_only()));
    above = flags(ui.interact(Rect::from_ltrb(140, 110, 160, 130), Id("above"), Sense::click_only()));
  });
  h.move_to(kInside);
  h.run_frames(2);
  EXPECT_EQ(below, "");
  EXPECT_EQ(above, "hover");
  h.click(kInside);
  EXPECT_EQ(below, "");
  EXPECT_EQ(above, "hover click");
  // This point is inside the lower rect but outside the upper one, which starts at x 140 and y
  // 110.
  h.click({110, 105});
  EXPECT_EQ(below, "hover click");
}

TEST(Response, DisabledWidgetHoversButTakesNoPress) {
  std::string probe;
  testing::GuiHarness h([&](Ui& ui) {
    // The probe's rect is explicit, so the nested scope changes only whether it is enabled, not
    // where it is.
    ui.add_enabled_ui(false,
                      [&](Ui& inner) { probe = flags(inner.interact(kProbe, Id("probe"), Sense::click_only())); });
  });
  h.run_frames(2);
  h.press(kInside);
  h.run_frame();
  EXPECT_EQ(probe, "hover");
  h.release(kInside);
  h.run_frame();
  EXPECT_EQ(probe, "hover");
}

TEST(Response, PressOriginDeltaAndInteractionPosition) {
  Response last;
  testing::GuiHarness h([&](Ui& ui) { last = ui.interact(kProbe, Id("probe"), Sense::click_and_drag()); });
  h.run_frames(2);
  h.press(kInside);
  h.run_frame();
  // About 21 points of movement, well past the drag threshold, and it ends at (170, 113), inside
  // the probe.
  h.move_to(kInside + Vec2{20, -7});
  h.run_frame();
  EXPECT_EQ(last.press_origin(), kInside);
  EXPECT_EQ(last.drag_delta(), (Vec2{20, -7}));
  EXPECT_EQ(last.interact_pointer_pos(), (kInside + Vec2{20, -7}));
  EXPECT_TRUE(h.context().is_being_dragged(Id("probe")));
  h.release(kInside + Vec2{20, -7});
  h.run_frame();
  EXPECT_TRUE(last.drag_stopped());
  // The release frame still reports the end of the drag; the pointer position and the active id
  // are expected to be gone one frame later.
  h.run_frame();
  EXPECT_FALSE(last.interact_pointer_pos());
  EXPECT_FALSE(h.context().active_id());
}

}  // namespace
}  // namespace brimholt::gui

namespace brimholt::gui {
namespace {

TEST(Response, TabMovesFocusThroughFocusableWidgetsInDrawingOrder) {
  std::vector<bool> focus(3, false);
  testing::GuiHarness h([&](Ui& ui) {
    // Drawn first, yet the first Tab is expected to land on w0: a widget that only senses hover is
    // no focus stop.
    ui.interact(Rect::from_ltrb(0, 0, 10, 10), Id("hover-only"), Sense::hover());
    for (int i = 0; i < 3; ++i) {
      const Response r =
          ui.interact(Rect::from_ltrb(20.0f * i, 20, 20.0f * i + 10, 30), Id("w").with(i), Sense::click_only());
      focus[static_cast<std::size_t>(i)] = r.has_focus();
    }
  });
  h.run_frame();
  // Gives the index of the first widget with focus, or -1 when none has it. The keys below take it
  // from -1 to 0, 1, back to 0, then to 2.
  const auto focused = [&] {
    for (int i = 0; i < 3; ++i)
      if (focus[static_cast<std::size_t>(i)]) return i;
    return -1;
  };
  EXPECT_EQ(focused(), -1);
  h.key("Tab");
  h.run_frames(2);
  EXPECT_EQ(focused(), 0);
  h.key("Tab");
  h.run_frames(2);
  EXPECT_EQ(focused(), 1);
  h.key("Tab", {.shift = true});
  h.run_frames(2);
  EXPECT_EQ(focused(), 0);
  h.key("Tab", {.shift = true});
  // Runs a single frame here, since last_output covers the latest frame and a second one would
  // replace the leftover keys.
  h.run_frame();
  ASSERT_EQ(h.last_output().unconsumed_keys.size(), 1u) << "the press moved the focus; the release is left";
  EXPECT_FALSE(h.last_output().unconsumed_keys[0].pressed);
  h.run_frame();
  EXPECT_EQ(focused(), 2) << "wraps around";
}

}  // namespace
}  // namespace brimholt::gui
