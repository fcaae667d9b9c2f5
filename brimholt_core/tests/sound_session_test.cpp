#include "brimholt_core/src/design/session/sound_session.h"

#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "brimholt_core/tests/session_test_support.h"

namespace brimholt::core {
namespace {

using testing::make_state;
using testing::TempFolder;
using testing::TestProductRig;
namespace fs = std::filesystem;

constexpr double kFrame_s = 1.0 / 60.0;

// A headless editor: the plug-in, a session over it, and a GUI clock driven frame by frame.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() : session(rig.context.get_state(), "test", folder.path() / "test") {}

  // One GUI frame: time advances by dt, then the session polls as the bar would.
  void frame(bool activity = false, bool pointer_held = false, double dt = kFrame_s) {
    now += dt;
    session.poll(now, activity, pointer_held, rig.context);
  }
  void idle(double seconds) {
    for (double end = now + seconds; now < end;) frame();
  }
  // A click on a control that edits the sound: press and release in one frame.
  void click_edit(float gain_db) {
    rig.user_sets_gain(gain_db);
    frame(/*activity=*/true);
  }
  plugin::PluginState live() { return rig.context.get_state(); }
  std::size_t undo_count() const { return session.history.undo_states().size(); }
  std::size_t redo_count() const { return session.history.redo_states().size(); }

  TempFolder folder;
  TestProductRig rig;
  SoundSession session;
  double now = 100.0;
};

TEST_F(SessionTest, StartsWithTheOpeningStateEverywhere) {
  const plugin::PluginState opening = live();
  EXPECT_TRUE(session.history.current().identical(opening));
  EXPECT_TRUE(session.slot_a.identical(opening));
  EXPECT_TRUE(session.slot_b.identical(opening));
  EXPECT_EQ(session.selected, "Session state");
  EXPECT_FALSE(session.b_active);
  EXPECT_FALSE(session.history.can_undo());
  EXPECT_FALSE(session.history.can_redo());
  EXPECT_TRUE(session.presets.empty());
}

// The editor's set_state is visible to the very next get_state; otherwise every undo would be
// followed by a poll that sees the old state and records a spurious step.
TEST_F(SessionTest, GuiSetStateIsVisibleAtOnce) {
  plugin::PluginState s = live();
  s.params["gain"] = 7.5f;
  s.params["polarity"] = std::string("inverted");
  s.fields["editor-state"] = R"({"size":{"width":1000,"height":700}})";
  rig.context.set_state(s);
  EXPECT_TRUE(live().identical(s));

  click_edit(3.0f);
  ASSERT_TRUE(session.undo(rig.context));
  frame(/*activity=*/true);  // the click on undo
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);
}

TEST_F(SessionTest, AThreeSecondDragIsOneStepAtTheRelease) {
  idle(1.0);
  frame(/*activity=*/true, /*pointer_held=*/true);  // press on a knob
  for (int i = 0; i < 180; ++i) {
    rig.user_sets_gain(static_cast<float>(i) / 10.0f);
    frame(false, /*pointer_held=*/true);
    ASSERT_EQ(undo_count(), 0u) << "frame " << i << " of the drag";
  }
  frame(/*activity=*/true, /*pointer_held=*/false);  // release
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_TRUE(same_sound(session.history.current(), live()));
  idle(2.0);
  EXPECT_EQ(undo_count(), 1u);
  ASSERT_TRUE(session.undo(rig.context));
  EXPECT_EQ(rig.gain(), 0.0f);
}

TEST_F(SessionTest, LateAutomationIsAbsorbedAndRecentChangesAreSteps) {
  click_edit(6.0f);
  ASSERT_TRUE(session.undo(rig.context));
  frame(/*activity=*/true);
  ASSERT_EQ(redo_count(), 1u);

  // The host moves the gain while nobody touches the editor for more than 0.8 s.
  idle(0.9);
  rig.host_sets_gain(-4.0f);
  idle(0.5);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);
  EXPECT_EQ(std::get<float>(session.history.current().params.at("gain")), -4.0f);

  // The same kind of change within 0.8 s of a click in the editor is the user's step.
  frame(/*activity=*/true);
  idle(0.3);
  rig.host_sets_gain(-8.0f);
  idle(0.2);
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_EQ(redo_count(), 0u);
}

TEST_F(SessionTest, IdlePollsAreATenthOfASecondApart) {
  frame(/*activity=*/true);  // polls at once
  rig.host_sets_gain(5.0f);
  frame(false, false, 0.05);
  EXPECT_NE(std::get<float>(session.history.current().params.at("gain")), 5.0f);
  frame(false, false, 0.06);
  EXPECT_EQ(std::get<float>(session.history.current().params.at("gain")), 5.0f);
}

TEST_F(SessionTest, The49thEditDropsTheOldest) {
  for (int i = 1; i <= 49; ++i) {
    click_edit(static_cast<float>(i) * 0.25f);
    idle(0.2);
  }
  ASSERT_EQ(undo_count(), 48u);
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(session.undo(rig.context));
  EXPECT_EQ(rig.gain(), 0.25f);  // the state after the first edit
  EXPECT_FALSE(session.history.can_undo());
  EXPECT_FALSE(session.undo(rig.context));
  EXPECT_EQ(redo_count(), 48u);
}

TEST_F(SessionTest, UndoThenANewEditEmptiesRedo) {
  click_edit(1.0f);
  click_edit(2.0f);
  ASSERT_TRUE(session.undo(rig.context));
  frame(true);
  EXPECT_EQ(rig.gain(), 1.0f);
  ASSERT_TRUE(session.history.can_redo());
  click_edit(3.0f);
  EXPECT_FALSE(session.history.can_redo());
  EXPECT_EQ(undo_count(), 2u);
  EXPECT_FALSE(session.redo(rig.context));
}

TEST_F(SessionTest, CompareSwitchesBetweenTheTwoSlots) {
  const plugin::PluginState opening = live();
  click_edit(6.0f);
  const plugin::PluginState edited = live();
  ASSERT_EQ(undo_count(), 1u);

  session.switch_slots(rig.context);
  frame(true);
  EXPECT_TRUE(session.b_active);
  EXPECT_TRUE(session.slot_a.identical(edited));
  EXPECT_TRUE(same_sound(live(), opening));  // slot B held the opening state
  EXPECT_EQ(undo_count(), 2u);

  click_edit(-3.0f);  // an edit while B is live
  const plugin::PluginState b_edited = live();
  session.switch_slots(rig.context);
  frame(true);
  EXPECT_FALSE(session.b_active);
  EXPECT_TRUE(session.slot_b.identical(b_edited));
  EXPECT_TRUE(same_sound(live(), edited));
  EXPECT_EQ(undo_count(), 4u);

  // Undo goes back through the switches.
  ASSERT_TRUE(session.undo(rig.context));
  EXPECT_TRUE(same_sound(live(), b_edited));
}

TEST_F(SessionTest, SwitchingBetweenEqualSlotsMakesNoStep) {
  session.switch_slots(rig.context);
  frame(true);
  EXPECT_TRUE(session.b_active);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(SessionTest, StepPresetWrapsAround) {
  EXPECT_EQ(session.step_preset(PresetDirection::Next), std::nullopt);
  session.presets = {{"alpha", make_state(1.0f)}, {"beta", make_state(2.0f)}};
  struct Case {
    const char* selected;
    PresetDirection direction;
    std::size_t index;
  };
  const Case cases[] = {
      {"Session state", PresetDirection::Next, 0}, {"Session state", PresetDirection::Previous, 1},
      {"alpha", PresetDirection::Next, 1},         {"alpha", PresetDirection::Previous, 1},
      {"beta", PresetDirection::Next, 0},          {"beta", PresetDirection::Previous, 0},
      {"Alpha", PresetDirection::Next, 0},  // names match byte for byte only
  };
  for (const auto& c : cases) {
    session.selected = c.selected;
    EXPECT_EQ(session.step_preset(c.direction), c.index) << c.selected;
  }
  session.presets.resize(1);
  session.selected = "alpha";
  EXPECT_EQ(session.step_preset(PresetDirection::Next), 0u);
  EXPECT_EQ(session.step_preset(PresetDirection::Previous), 0u);
}

TEST_F(SessionTest, RecallKeepsTheWindowSizeAndMakesOneStep) {
  rig.resize(1280, 720);
  frame(true);
  const PresetEntry preset{"wide", make_state(5.0f, R"({"size":{"width":640,"height":480}})")};
  session.recall(rig.context, preset);
  frame(true);
  EXPECT_EQ(rig.size(), (plugin::EditorSize{1280, 720}));
  EXPECT_EQ(rig.gain(), 5.0f);
  EXPECT_EQ(session.selected, "wide");
  EXPECT_EQ(undo_count(), 1u);
  idle(1.0);
  EXPECT_EQ(undo_count(), 1u);

  // A preset that equals the current sound apart from its window size makes no step.
  const PresetEntry same{"same", preset.state};
  session.recall(rig.context, same);
  frame(true);
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_EQ(session.selected, "same");
}

// A preset from another version may lack parameters, hold unknown ones or values out of range.
// Recalling it is still exactly one step: the polls after it see what the plug-in took.
TEST_F(SessionTest, RecallOfAnIncompletePresetIsStillOneStep) {
  plugin::PluginState partial;
  partial.version = "0.5.0";
  partial.params = {{"gain", 100.0f}, {"retired", true}};
  session.recall(rig.context, {"old", partial});
  frame(true);
  idle(0.5);
  EXPECT_EQ(rig.gain(), 24.0f);  // clamped
  EXPECT_EQ(undo_count(), 1u);
  ASSERT_TRUE(session.undo(rig.context));
  EXPECT_EQ(rig.gain(), 0.0f);
}

TEST_F(SessionTest, ResizingNeverMakesAStep) {
  click_edit(2.0f);
  ASSERT_TRUE(session.undo(rig.context));
  frame(true);
  rig.resize(900, 500);
  frame(true);
  idle(0.5);
  rig.resize(1900, 1000);
  frame(true, true);
  frame(true);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);
}

TEST_F(SessionTest, SavingAddsReplacesAndReports) {
  const fs::path product_folder = folder.path() / "test";

  session.name_input = "  Lead!  ";
  session.save_preset("test", make_state(1.0f));
  EXPECT_EQ(session.status, std::nullopt);
  EXPECT_EQ(session.selected, "Lead");
  EXPECT_EQ(session.name_input, "  Lead!  ");
  EXPECT_TRUE(fs::exists(product_folder / "Lead.json"));

  session.name_input = "bass";
  session.save_preset("test", make_state(2.0f));
  session.name_input = "Bass";
  session.save_preset("test", make_state(3.0f));
  ASSERT_EQ(session.presets.size(), 3u);
  EXPECT_EQ(session.presets[0].name, "Bass");
  EXPECT_EQ(session.presets[1].name, "Lead");
  EXPECT_EQ(session.presets[2].name, "bass");

  // The same name again replaces that entry's state and keeps the list length.
  session.name_input = "Lead";
  session.save_preset("test", make_state(4.0f));
  ASSERT_EQ(session.presets.size(), 3u);
  EXPECT_TRUE(session.presets[1].state.identical(make_state(4.0f)));
  EXPECT_EQ(session.selected, "Lead");
  EXPECT_TRUE(scan_presets(product_folder, "test")[1].state.identical(make_state(4.0f)));

  // Nothing but punctuation: nothing is written, the status says why.
  session.name_input = "?!.";
  session.save_preset("test", make_state(5.0f));
  EXPECT_EQ(session.status, "Enter a preset name.");
  EXPECT_EQ(session.selected, "Lead");

  session.name_input = "nul";
  session.save_preset("test", make_state(5.0f));
  EXPECT_EQ(session.status, "Preset not saved: reserved name");
  EXPECT_EQ(std::distance(fs::directory_iterator(product_folder), fs::directory_iterator()), 3);

  // A later successful save clears the status.
  session.name_input = "pad";
  session.save_preset("test", make_state(6.0f));
  EXPECT_EQ(session.status, std::nullopt);
  EXPECT_EQ(session.presets.size(), 4u);

  // Saving touches neither the history nor the slots.
  EXPECT_FALSE(session.history.can_undo());
  EXPECT_TRUE(session.slot_a.identical(session.slot_b));
}

TEST_F(SessionTest, AFailedSaveChangesNothingButTheStatus) {
  session.folder = folder.path() / "file";
  folder.write("file", "not a folder");
  session.presets = {{"alpha", make_state(1.0f)}};
  session.selected = "alpha";
  session.name_input = "beta";
  session.save_preset("test", make_state(2.0f));
  EXPECT_EQ(session.status, "Preset not saved: Not a directory");
  EXPECT_EQ(session.presets.size(), 1u);
  EXPECT_EQ(session.selected, "alpha");
}

// Where file names match regardless of case (Windows), saving "Bass" replaces the listed
// "bass" entry and its file instead of adding a second entry for the same file.
TEST_F(SessionTest, CaseInsensitiveNamesReplaceTheMatchingEntry) {
  session.names_ignore_case = true;
  session.name_input = "bass";
  session.save_preset("test", make_state(1.0f));
  session.name_input = "BASS";
  session.save_preset("test", make_state(2.0f));
  ASSERT_EQ(session.presets.size(), 1u);
  EXPECT_EQ(session.presets[0].name, "bass");
  EXPECT_EQ(session.selected, "bass");
  EXPECT_TRUE(session.presets[0].state.identical(make_state(2.0f)));
  const auto listed = scan_presets(folder.path() / "test", "test");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "bass");
  EXPECT_TRUE(listed[0].state.identical(make_state(2.0f)));
}

// Random frames and operations. Whatever happens, undo and redo hold at most 48 states
// together, and undo and redo bring back exactly the sound they promise.
TEST_F(SessionTest, RandomOperationsKeepTheHistoryBoundAndExact) {
  session.presets = {{"alpha", make_state(-6.0f)}, {"beta", make_state(9.0f, R"({"size":{"width":3,"height":4}})")}};
  std::mt19937 rng(20261221);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto value = [&] { return static_cast<float>(pick(97) - 48) * 0.5f; };
  for (int step = 0; step < 4000; ++step) {
    // Phases of mostly editing (short undo runs) alternate with phases of long undo and redo
    // runs, so both stacks get filled and emptied.
    const int run = (step / 250) % 2 == 0 ? 1 + pick(3) : 1 + pick(60);
    switch (pick(10)) {
      case 0:
      case 1: click_edit(value()); break;
      case 2:
        rig.host_sets_gain(value());
        idle(0.05 * pick(30));
        break;
      case 3: {
        frame(true, true);
        for (int i = pick(20); i > 0; --i) {
          rig.user_sets_gain(value());
          frame(false, true);
        }
        frame(true, false);
        break;
      }
      case 4:  // a run of undos
        for (int i = run; i > 0 && session.history.can_undo(); --i) {
          frame(true);  // the click's frame polls before the control runs
          const plugin::PluginState expected = session.history.undo_states().back();
          const plugin::PluginState before = live();
          ASSERT_TRUE(session.undo(rig.context));
          ASSERT_TRUE(same_sound(live(), expected)) << "step " << step;
          ASSERT_TRUE(same_sound(session.history.redo_states().back(), before)) << "step " << step;
        }
        break;
      case 5:  // a run of redos
        for (int i = run; i > 0 && session.history.can_redo(); --i) {
          frame(true);
          const plugin::PluginState expected = session.history.redo_states().back();
          const plugin::PluginState before = live();
          ASSERT_TRUE(session.redo(rig.context));
          ASSERT_TRUE(same_sound(live(), expected)) << "step " << step;
          ASSERT_TRUE(same_sound(session.history.undo_states().back(), before)) << "step " << step;
        }
        break;
      case 6:
        frame(true);
        session.switch_slots(rig.context);
        break;
      case 7:
        frame(true);
        session.recall(
            rig.context,
            session.presets[*session.step_preset(pick(2) ? PresetDirection::Next : PresetDirection::Previous)]);
        break;
      case 8:
        rig.resize(400 + static_cast<std::uint32_t>(pick(1000)), 300 + static_cast<std::uint32_t>(pick(600)));
        frame(pick(2) == 0);
        break;
      default: idle(0.1 * pick(12)); break;
    }
    ASSERT_LE(undo_count() + redo_count(), SoundHistory::kCapacity) << "step " << step;
  }
  // Everything since the last poll has been taken in.
  idle(0.2);
  EXPECT_TRUE(same_sound(session.history.current(), live()));
}

TEST(SoundSessionCreate, TakesTheStateAndListsTheProductFolder) {
  TempFolder root;
  ASSERT_EQ(setenv("APPDATA", root.path().c_str(), 1), 0);
  ASSERT_TRUE(write_preset_file(root.path() / "Brimholt" / "presets" / "test", "kept", "test", make_state(1.0f)));
  TestProductRig rig;
  rig.host_sets_gain(3.0f);
  const SoundSession session = SoundSession::create(rig.context, "test");
  EXPECT_EQ(session.folder, root.path() / "Brimholt" / "presets" / "test");
  ASSERT_EQ(session.presets.size(), 1u);
  EXPECT_EQ(session.presets[0].name, "kept");
  EXPECT_EQ(std::get<float>(session.slot_b.params.at("gain")), 3.0f);
}

}  // namespace
}  // namespace brimholt::core
