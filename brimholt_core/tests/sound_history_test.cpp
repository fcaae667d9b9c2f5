/*
 * Checks the undo model on plain plug-in states, with no plug-in or GUI running. A comparison
 * decides whether two states sound alike, and a history turns recorded states into undo steps,
 * absorbs them or ignores them. The gain acts as a label that tells the states apart, so each
 * check can name the state it expects at either end of a stack.
 */
#include "brimholt_core/src/design/session/sound_history.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "brimholt_core/tests/session_test_support.h"

namespace brimholt::core {
namespace {

using testing::make_state;

TEST(SameSound, Table) {
  const plugin::PluginState base = make_state(1.0f);
  struct Case {
    const char* what;
    plugin::PluginState other;
    bool same;
  };
  auto with = [&](auto edit) {
    // Each edit works on a copy, so no row of the table affects another.
    plugin::PluginState s = base;
    edit(s);
    return s;
  };
  const float nan_a = std::bit_cast<float>(0x7FC00001u);
  const float nan_b = std::bit_cast<float>(0x7FC00002u);
  plugin::PluginState nan_state = with([&](auto& s) { s.params["gain"] = nan_a; });
  const Case cases[] = {
      {"identical", base, true},
      {"only the window size differs", make_state(1.0f, R"({"size":{"width":10,"height":10}})"), true},
      {"no editor-state on one side", with([](auto& s) { s.fields.erase("editor-state"); }), true},
      {"version differs", with([](auto& s) { s.version = "9.9.9"; }), true},
      {"a value differs", make_state(1.5f), false},
      {"type differs", with([](auto& s) { s.params["gain"] = std::int32_t{1}; }), false},
      {"string differs", with([](auto& s) { s.params["polarity"] = std::string("inverted"); }), false},
      {"a parameter missing", with([](auto& s) { s.params.erase("latency"); }), false},
      {"a parameter renamed", with([](auto& s) {
         // Removing one parameter and adding another keeps the count at four, so comparing sizes
         // alone would miss the difference.
         s.params.erase("latency");
         s.params["latenc"] = std::int32_t{0};
       }),
       false},
      {"another field", with([](auto& s) { s.fields["mode"] = "{}"; }), false},
      {"another field text", with([](auto& s) { s.fields["editor-state"] = "x"; }), true},
  };
  for (const auto& c : cases) {
    // Both directions are checked because a comparison that walks the keys of one side only would
    // miss an extra key on the other.
    EXPECT_EQ(same_sound(base, c.other), c.same) << c.what;
    EXPECT_EQ(same_sound(c.other, base), c.same) << c.what;
  }
  // Numbers compare by bit pattern: zero signs differ, a NaN equals only the same NaN.
  EXPECT_FALSE(
      same_sound(with([](auto& s) { s.params["gain"] = 0.0f; }), with([](auto& s) { s.params["gain"] = -0.0f; })));
  EXPECT_TRUE(same_sound(nan_state, nan_state));
  EXPECT_FALSE(same_sound(nan_state, with([&](auto& s) { s.params["gain"] = nan_b; })));
}

TEST(SoundHistory, KeepsAtMost48AndDropsTheOldest) {
  SoundHistory h(make_state(0.0f));
  // Each record pushes the state before it. After 48 edits the stack holds 0 to 47; the 49th
  // pushes 48 and drops 0, leaving 1 to 48 with 49 as current.
  for (int i = 1; i <= 49; ++i) EXPECT_TRUE(h.record(make_state(static_cast<float>(i)), true));
  ASSERT_EQ(h.undo_states().size(), SoundHistory::kCapacity);
  // State 0 was dropped; the oldest kept one is the state after the first edit.
  EXPECT_TRUE(h.undo_states().front().identical(make_state(1.0f)));
  for (int i = 0; i < 48; ++i) ASSERT_NE(h.step_back(), nullptr);
  EXPECT_TRUE(h.current().identical(make_state(1.0f)));
  EXPECT_FALSE(h.can_undo());
  EXPECT_EQ(h.step_back(), nullptr);
  // The 48 steps back moved states 49 down to 2 onto redo. The failed step at the end added
  // nothing.
  EXPECT_EQ(h.redo_states().size(), 48u);
}

TEST(SoundHistory, NonStepsReplaceCurrentOnlyAndStepsEmptyRedo) {
  SoundHistory h(make_state(0.0f));
  h.record(make_state(1.0f), true);
  h.record(make_state(2.0f), true);
  ASSERT_NE(h.step_back(), nullptr);
  EXPECT_TRUE(h.current().identical(make_state(1.0f)));

  // At this point undo holds 0, current is 1 and redo holds 2.
  EXPECT_FALSE(h.record(make_state(1.0f, "resized"), true));  // the same sound: nothing kept
  // The result is true although no step is added: it reports that the sound changed, not that undo
  // grew.
  EXPECT_TRUE(h.record(make_state(7.0f), false));             // automation: absorbed
  EXPECT_TRUE(h.current().identical(make_state(7.0f)));
  EXPECT_EQ(h.undo_states().size(), 1u);
  EXPECT_EQ(h.redo_states().size(), 1u);

  EXPECT_TRUE(h.record(make_state(8.0f), true));
  EXPECT_EQ(h.undo_states().size(), 2u);
  EXPECT_FALSE(h.can_redo());
}

}  // namespace
}  // namespace brimholt::core
