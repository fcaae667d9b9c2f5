// The session bar: what a fresh session enables, the layout of its controls, the popups
// toggled from their openers, recall, compare, undo and redo, and saving from its form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "brimholt_core/src/design/session/session_bar.h"
#include "brimholt_core/src/design/session/sound_session_memory.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/tests/editor_rig.h"
#include "brimholt_core/tests/session_test_support.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

using test::EditorRig;

constexpr Color kAccent = Color::from_rgb(90, 174, 255);
constexpr Color kEnabledIcon = Color::from_rgb(157, 163, 175);
// All four channels are scaled and rounded: 157 gives 54.95, so 55, and the alpha of 255 gives
// 89.25, so 89. The icon checks compare for exact equality.
constexpr Color kDisabledIcon{55, 57, 61, 89};  // (157, 163, 175, 255) scaled by 0.35
// The popup ids and the session key are derived from this id. They have to match what the bar
// derives for itself, since sound_session_ui is not handed a scope.
const gui::Id kScope("brimholt-root");

// The bar of product "test" at a fixed place, over a preset folder of the test's own.
struct BarFixture {
  testing::TempFolder appdata;
  EditorRig rig;
  gui::Rect bar = gui::Rect::from_ltrb(100.0f, 20.0f, 400.0f, 64.0f);
  gui::Rect compare = gui::Rect::from_ltrb(450.0f, 20.0f, 688.0f, 64.0f);
  // Worked out once from the initial rectangles, so it relies on bar and compare being declared
  // above it. A test that later changes compare moves the drawn controls but not this copy.
  SessionBarLayout layout = session_bar_layout(bar, compare);
  SessionBarIds ids = session_bar_ids(kScope, "test");
  // Declared last so that it is destroyed first: its callback holds this fixture's address and
  // uses the rig and the rectangles. It is a pointer because it can only be built after the preset
  // folder is ready.
  std::unique_ptr<brimholt::testing::GuiHarness> h;

  explicit BarFixture(std::vector<std::pair<std::string, float>> presets = {}) {
    // The variable must be set and the presets written before the first frame, because the session
    // lists its folder when it is created. It is process-wide, so each fixture points it at its
    // own folder.
    setenv("APPDATA", appdata.path().c_str(), 1);
    for (const auto& [name, gain] : presets)
      EXPECT_TRUE(write_preset_file(folder(), name, "test", testing::make_state(gain)));
    h = std::make_unique<brimholt::testing::GuiHarness>(
        [this](gui::Ui& ui) { sound_session_ui(ui, rig.recorder, "test", bar, compare, kAccent); },
        [](gui::Context& ctx) { install_theme(ctx, "eq"); });
    h->run_frame();
  }
  std::filesystem::path folder() const { return appdata.path() / "Brimholt" / "presets" / "test"; }
  std::shared_ptr<SharedSoundSession> session() {
    return h->context().memory().shared_slot<SharedSoundSession>(sound_session_key(kScope, "test"));
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& p : session()->lock()->presets) out.push_back(p.name);
    return out;
  }
  bool open(gui::Id popup) { return h->context().is_popup_open(popup); }
  // The icon colour drawn this frame inside `rect`.
  std::optional<Color> icon_color(gui::Rect rect) {
    for (const auto& r : h->paint_log()) {
      if (r.kind != gui::PaintRecord::Kind::Path && r.kind != gui::PaintRecord::Kind::Bezier) continue;
      if (!r.points.empty() && rect.contains(r.points.front())) return r.stroke.color;
    }
    return std::nullopt;
  }
  // A user edit of the gain, as a knob would make it.
  void user_sets_gain(float db) {
    auto& p = rig.params().gain;
    rig.setter.begin_set_parameter(p);
    rig.setter.set_parameter(p, db);
    rig.setter.end_set_parameter(p);
    // This point is left of both rectangles (x 10 against 100) and below them (y 300 against 64),
    // so the pointer rests on no control of the bar.
    h->move_to({10.0f, 300.0f});
    h->key("Shift");  // the activity that marks it the user's
    h->run_frames(2);
  }
};

// The bar is 300 wide: insets of 5 at both ends, three buttons of 30 and three gaps of 6 leave 182
// for the selector, 41 to 223. Buttons are 32 high, centred in 44, hence the 6 above and below.
TEST(SessionBar, LayoutOfTheControls) {
  const SessionBarLayout l = session_bar_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 300.0f, 44.0f),
                                                gui::Rect::from_ltrb(0.0f, 0.0f, 238.0f, 44.0f));
  EXPECT_EQ(l.previous, gui::Rect::from_ltrb(5.0f, 6.0f, 35.0f, 38.0f));
  EXPECT_EQ(l.selector, gui::Rect::from_ltrb(41.0f, 0.0f, 223.0f, 44.0f));
  EXPECT_EQ(l.save, gui::Rect::from_ltrb(229.0f, 6.0f, 259.0f, 38.0f));
  EXPECT_EQ(l.next, gui::Rect::from_ltrb(265.0f, 6.0f, 295.0f, 38.0f));
  EXPECT_EQ(l.compare.width(), 76.0f) << "0.33 x 238 is 78.54, capped at 76";
  // Undo and redo are placed by fractions of the compare strip: 0.44 x 238 is 104.72 and 0.64 x
  // 238 is 152.32, then 0.71 and 0.91 for redo. The products are not exact in float, hence the
  // tolerance.
  EXPECT_NEAR(l.undo.left(), 104.72f, 1e-3f);
  EXPECT_NEAR(l.undo.right(), 152.32f, 1e-3f);
  EXPECT_NEAR(l.redo.left(), 168.98f, 1e-3f);
  EXPECT_NEAR(l.redo.right(), 216.58f, 1e-3f);
  // Below the cap the fraction applies: 0.33 x 200 is 66. The empty bar rectangle has no influence
  // on the compare button.
  EXPECT_EQ(session_bar_layout(gui::Rect(), gui::Rect::from_ltrb(0.0f, 0.0f, 200.0f, 30.0f)).compare.width(), 66.0f);
}

TEST(SessionBar, CompareLabelSizeFollowsTheButtonHeight) {
  for (const float height : {29.0f, 30.0f}) {
    BarFixture f;
    // The harness callback reads compare anew in every frame, so the change shows in the next one.
    // The two heights sit on either side of the limit, and 30 itself already gets the large label.
    f.compare = gui::Rect::from_ltrb(450.0f, 20.0f, 688.0f, 20.0f + height);
    f.h->run_frame();
    const auto label = f.h->text_record("A / B");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->font.size, height < 30.0f ? 12.0f : 17.0f);
    EXPECT_EQ(label->text_color, kAccent);
  }
}

TEST(SessionBar, AFreshSessionEnablesOnlySelectorSaveAndCompare) {
  BarFixture f;
  EXPECT_TRUE(f.h->text_record("Session state"));
  EXPECT_TRUE(f.h->text_record("A / B"));
  for (const gui::Rect r : {f.layout.previous, f.layout.next, f.layout.undo, f.layout.redo})
    EXPECT_EQ(f.icon_color(r), kDisabledIcon);
  EXPECT_EQ(f.icon_color(f.layout.save), kEnabledIcon);

  // Disabled buttons do nothing when clicked, but keep their tooltips.
  f.rig.recorder.clear();
  for (const gui::Rect r : {f.layout.previous, f.layout.next, f.layout.undo, f.layout.redo}) f.h->click(r.center());
  EXPECT_TRUE(f.rig.recorder.events().empty());
  f.h->move_to(f.layout.undo.center());
  f.h->run_frames(2);
  EXPECT_TRUE(f.h->text_record("Undo the last sound edit"));
  f.h->move_to(f.layout.previous.center());
  f.h->run_frames(2);
  EXPECT_TRUE(f.h->text_record("Previous saved preset"));

  // Selector and save toggle their popups from the opener.
  for (const auto& [opener, popup] :
       {std::pair{f.layout.selector, f.ids.selector_popup}, std::pair{f.layout.save, f.ids.save_popup}}) {
    f.h->click(opener.center());
    f.h->run_frame();
    EXPECT_TRUE(f.open(popup));
    // The second click lands on the opener while its popup is open. It must end closed: closing
    // the popup and then toggling it again would leave it open.
    f.h->click(opener.center());
    f.h->run_frames(2);
    EXPECT_FALSE(f.open(popup));
  }
  f.h->click(f.layout.selector.center());
  f.h->run_frame();
  EXPECT_TRUE(f.h->text_record("No saved presets"));
}

TEST(SessionBar, CompareSwitchesTheLabelAndTheSound) {
  BarFixture f;
  // The edit belongs to slot A, the live one, and B still has the opening gain of 0. The first
  // click therefore brings 0 and the second brings back 6.
  f.user_sets_gain(6.0f);
  f.h->click(f.layout.compare.center());
  f.h->run_frame();
  EXPECT_TRUE(f.h->text_record("B / A"));
  EXPECT_EQ(f.rig.params().gain.value(), 0.0f) << "slot B holds the opening sound";
  f.h->click(f.layout.compare.center());
  f.h->run_frame();
  EXPECT_TRUE(f.h->text_record("A / B"));
  EXPECT_EQ(f.rig.params().gain.value(), 6.0f);
}

TEST(SessionBar, UndoAndRedoFollowTheHistory) {
  BarFixture f;
  f.user_sets_gain(6.0f);
  EXPECT_EQ(f.icon_color(f.layout.undo), kEnabledIcon) << "enabled with the first step";
  EXPECT_EQ(f.icon_color(f.layout.redo), kDisabledIcon);
  f.h->click(f.layout.undo.center());
  f.h->run_frame();
  EXPECT_EQ(f.rig.params().gain.value(), 0.0f);
  EXPECT_EQ(f.icon_color(f.layout.redo), kEnabledIcon);
  f.h->click(f.layout.redo.center());
  f.h->run_frame();
  EXPECT_EQ(f.rig.params().gain.value(), 6.0f);
  // The redo above emptied the redo stack. This undo fills it again, so that the new edit has
  // something to clear and the last check is not met trivially.
  f.h->click(f.layout.undo.center());
  f.user_sets_gain(-3.0f);
  EXPECT_EQ(f.icon_color(f.layout.redo), kDisabledIcon) << "a new edit empties redo";
}

TEST(SessionBar, PreviousNextAndTheListRecallPresets) {
  // The presets are written in reverse order to show that the list is sorted. From the unnamed
  // opening state, next goes to alpha (3 dB) and then to beta (-6 dB).
  BarFixture f({{"beta", -6.0f}, {"alpha", 3.0f}});
  EXPECT_EQ(f.icon_color(f.layout.next), kEnabledIcon);
  f.h->click(f.layout.next.center());
  f.h->run_frame();
  EXPECT_TRUE(f.h->text_record("alpha"));
  EXPECT_EQ(f.rig.params().gain.value(), 3.0f);
  f.h->run_frames(30);  // no double click
  f.h->click(f.layout.next.center());
  f.h->run_frame();
  EXPECT_EQ(f.rig.params().gain.value(), -6.0f);
  f.h->click(f.layout.selector.center());
  f.h->run_frame();
  const auto alpha = f.h->text_center("alpha");  // in the list (the selector now reads beta)
  ASSERT_TRUE(alpha);
  f.h->click(*alpha);
  f.h->run_frames(2);
  EXPECT_EQ(f.rig.params().gain.value(), 3.0f);
  EXPECT_FALSE(f.open(f.ids.selector_popup)) << "choosing an entry closes the list";
}

// Opens the save form and types a name into its field.
void type_preset_name(BarFixture& f, const std::string& name) {
  f.h->click(f.layout.save.center());
  f.h->run_frame();
  // The field exists only once the form has been drawn, so a frame runs before the focus request.
  // Another runs before typing, so that the text reaches a field that already has the focus.
  f.h->context().request_focus(f.ids.name_field);
  f.h->run_frame();
  f.h->type_text(name);
  f.h->run_frame();
}

TEST(SessionBar, ASuccessfulSaveClosesTheFormAndListsTheNameInOrder) {
  BarFixture f({{"alpha", 1.0f}, {"gamma", 2.0f}});
  type_preset_name(f, "beta");
  ASSERT_TRUE(f.open(f.ids.save_popup));
  const auto button = f.h->text_center("Save preset");
  ASSERT_TRUE(button);
  f.h->click(*button);
  f.h->run_frames(2);
  EXPECT_FALSE(f.open(f.ids.save_popup));
  // The new name has to land between the two existing ones, not at the end. The file is checked
  // separately below, since the list in memory could change without it.
  EXPECT_EQ(f.names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_TRUE(f.h->text_record("beta")) << "the selector shows the saved name";
  EXPECT_TRUE(std::filesystem::exists(f.folder() / "beta.json"));
}

TEST(SessionBar, AFailedSaveKeepsTheFormOpenWithTheStatusLine) {
  struct Case {
    const char* what;
    std::string name;
    bool folder_blocked;
    // Only the start is compared, because the rest of the second message is the reason for the
    // failure.
    std::string status_start;
  };
  const Case cases[] = {{"a name of punctuation only", "!!!", false, "Enter a preset name."},
                        {"the folder cannot be made", "keeper", true, "Preset not saved: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarFixture f;
    // The session already exists here, so it opened normally and only the save meets the obstacle.
    // With "presets" a plain file, the product folder "test" cannot be created inside it.
    if (c.folder_blocked) {  // a plain file where the folder's parent would be
      std::filesystem::create_directories(f.appdata.path() / "Brimholt");
      f.appdata.write("Brimholt/presets", "not a folder");
    }
    type_preset_name(f, c.name);
    f.h->click(*f.h->text_center("Save preset"));
    f.h->run_frames(2);
    EXPECT_TRUE(f.open(f.ids.save_popup));
    // Stays false if no text matches, so an absent status line fails the test even though the loop
    // body never runs.
    bool shown = false;
    for (const auto& t : f.h->find_text(c.status_start)) {
      shown |= t.text.starts_with(c.status_start);
      EXPECT_EQ(t.text_color, Color::from_rgb(251, 146, 112));
    }
    EXPECT_TRUE(shown);
    // A failed save must leave the list and the selected name as they were.
    EXPECT_TRUE(f.names().empty());
    EXPECT_TRUE(f.h->text_record("Session state"));
  }
}

}  // namespace
}  // namespace brimholt::core
