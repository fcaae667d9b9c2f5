// The editor modules every product links: the navigation-key list, the host keyboard policy
// of the frame hooks, and the signal history view's point mapping.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "brimholt_eq/src/shared/host_keyboard_policy.h"
#include "brimholt_eq/src/shared/navigation_keys.h"
#include "brimholt_eq/src/shared/signal_history_view.h"
#include "framework/gui/widgets.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::eq {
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
      {"a", true},          {"Q", true},      {" ", true},          {"\u00e9", true},  // é
      {"\u20ac", true},     {"F12", true},    {"MediaPlayPause", true}, {"Unidentified", true},
      {"", false},          {"ab", false},    {"\t", false},        {"\x7f", false},
      {"\xc2\x85", false},  // C1 control
      {"\xff", false},      // not UTF-8
      {"arrowleft", false}, {"Arrow Left", false}, {"F99", false},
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
  gui::Rect field;
  testing::GuiHarness harness{[this](gui::Ui& ui) {
    field = gui::TextEdit::singleline(&text).show(ui).rect;
    if (update_host_keyboard_policy(ui.ctx(), slot)) ++sends;
  }};

  void frame_with(std::vector<gui::InputEvent> events) {
    for (auto& e : events) harness.queue(std::move(e));
    harness.run_frame();
  }
};

TEST(HostKeyboardPolicy, SentOnlyWhenTheKeyboardStateChanges) {
  PolicyRig rig;
  const gui::Modifiers alt{.alt = true};
  const gui::Modifiers shift{.shift = true};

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
  rig.frame_with({gui::InputEvent::key_event("Alt", true, alt)});
  EXPECT_EQ(rig.sends, 2);
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  rig.frame_with({});  // still held
  EXPECT_EQ(rig.sends, 2);
  rig.frame_with({gui::InputEvent::key_event("Alt", false, {})});
  EXPECT_EQ(rig.sends, 3);
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));

  // Shift alone is no modifier here.
  rig.frame_with({gui::InputEvent::key_event("Shift", true, shift)});
  EXPECT_EQ(rig.sends, 3);
  rig.frame_with({gui::InputEvent::key_event("Shift", false, {})});

  // A focused text field wins over a held Ctrl: the editor keeps every key.
  rig.harness.click(rig.field.center());
  rig.harness.run_frame();
  ASSERT_TRUE(rig.harness.context().text_input_focused());
  rig.frame_with({gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true})});
  EXPECT_EQ(rig.slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  EXPECT_EQ(rig.harness.context().memory().get<std::uint8_t>(host_keyboard_policy_id()), 2);
  EXPECT_EQ(rig.sends, 4);
}

TEST(SignalHistoryPoints, MapsEachTraceIntoTheRect) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const gui::Rect rect = gui::Rect::from_ltrb(100.0f, 50.0f, 300.0f, 150.0f);  // centre y 100, half height 50
  const std::vector<SignalHistoryRecord> records{
      {1.0f, -0.5f, 0.5f, -1.0f, 1.0f},
      {kNaN, 0.25f, kInf, 0.25f, 1.0f},
      {-1.0f, 2.0f, -1.0f, 0.0f, 1.0f},
  };
  struct Case {
    const char* what;
    HistorySource source;
    HistoryChannel channel;
    float scale;
    std::vector<float> ys;
  };
  const Case cases[] = {
      // +scale at the top edge, -scale at the bottom edge, non-finite on the centre line.
      {"input L", HistorySource::Input, HistoryChannel::Left, 1.0f, {50.0f, 100.0f, 150.0f}},
      {"input R, beyond the rect", HistorySource::Input, HistoryChannel::Right, 1.0f, {125.0f, 87.5f, 0.0f}},
      {"output L", HistorySource::Output, HistoryChannel::Left, 1.0f, {75.0f, 100.0f, 150.0f}},
      {"difference L (inf - NaN is NaN)", HistorySource::Difference, HistoryChannel::Left, 1.0f, {125.0f, 100.0f, 100.0f}},
      {"difference R at scale 2", HistorySource::Difference, HistoryChannel::Right, 2.0f, {112.5f, 100.0f, 150.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<gui::Vec2> points;
    signal_history_points<SignalHistoryRecord>(records, c.source, c.channel, rect, c.scale, 0, 2.0f, points);
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(points[k].x, 100.0f + 100.0f * static_cast<float>(k));  // oldest left, newest right
      EXPECT_FLOAT_EQ(points[k].y, c.ys[k]) << "record " << k;
    }
  }

  // A slice that starts later in the trace continues where the first part stopped; a single
  // record with denominator 1 sits on the left edge.
  std::vector<gui::Vec2> points{{-1.0f, -1.0f}};
  signal_history_points<SignalHistoryRecord>(std::span(records).subspan(1), HistorySource::Input, HistoryChannel::Right,
                                             rect, 1.0f, 1, 2.0f, points);
  ASSERT_EQ(points.size(), 3u);  // appended after what was there
  EXPECT_FLOAT_EQ(points[1].x, 200.0f);
  EXPECT_FLOAT_EQ(points[2].x, 300.0f);
  points.clear();
  signal_history_points<SignalHistoryRecord>(std::span(records).first(1), HistorySource::Output, HistoryChannel::Left,
                                             rect, 1.0f, 0, 1.0f, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (gui::Vec2{100.0f, 75.0f}));
}

}  // namespace
}  // namespace brimholt::eq
