// The labelled drop-down: its face names the current value ("Unknown" outside the list),
// choosing another entry is one complete gesture, choosing the current one sends nothing.
#include "brimholt_effects/src/lib/choice_dropdown.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "framework/testing/gui_harness.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::effects {
namespace {

using testing::RecordingGuiContext;

class ModeParams : public plugin::Params {
 public:
  // One value more than there are names: the last value has none.
  plugin::IntParam mode{"Trigger", 0, plugin::IntRange{0, 3}};
  std::vector<plugin::ParamEntry> param_map() override { return {{"mode", &mode, ""}}; }
};

struct DropdownFixture {
  ModeParams params;
  RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  std::vector<std::string_view> names{"Tempo / Transport", "Sidechain rising edge", "MIDI Note On"};
  testing::GuiHarness h{[this](gui::Ui& ui) { choice_dropdown(ui, setter, params.mode, "Trigger", names); }};

  // Opens the list by clicking the face showing `face`, then clicks the entry `entry`.
  void choose(const std::string& face, const std::string& entry) {
    h.run_frames(2);
    const auto at = h.text_center(face);
    ASSERT_TRUE(at) << face;
    h.click(*at);
    h.run_frames(2);
    // The entry drawn last is the one in the list (the face may show the same text).
    const auto drawn = h.find_text(entry);
    ASSERT_FALSE(drawn.empty()) << entry;
    h.click(drawn.back().rect.center());
    h.run_frames(2);
  }
};

TEST(ChoiceDropdown, FaceShowsTheCurrentNameOrUnknown) {
  DropdownFixture f;
  f.h.run_frames(2);
  EXPECT_TRUE(f.h.text_center("Trigger")) << "the label";
  EXPECT_TRUE(f.h.text_center("Tempo / Transport"));
  f.params.mode.set_plain_value(2.0f);
  f.h.run_frames(1);
  EXPECT_TRUE(f.h.text_center("MIDI Note On")) << "the face follows the parameter (automation, presets)";
  f.params.mode.set_plain_value(3.0f);
  f.h.run_frames(1);
  EXPECT_TRUE(f.h.text_center("Unknown"));
  EXPECT_EQ(choice_name(f.names, -1), "Unknown");
  EXPECT_EQ(choice_name(f.names, 1), "Sidechain rising edge");
}

TEST(ChoiceDropdown, ChoosingAnotherEntryIsOneGesture) {
  DropdownFixture f;
  f.choose("Tempo / Transport", "MIDI Note On");
  EXPECT_EQ(f.recorder.events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("mode"),
                                                                          RecordingGuiContext::set("mode", 2.0f / 3.0f),
                                                                          RecordingGuiContext::end("mode")}));
  EXPECT_EQ(f.params.mode.value(), 2);
  EXPECT_FALSE(f.h.find_text("Sidechain rising edge").size()) << "the list closed";
  EXPECT_TRUE(f.h.text_center("MIDI Note On"));
}

TEST(ChoiceDropdown, ChoosingTheCurrentEntrySendsNothing) {
  DropdownFixture f;
  f.params.mode.set_plain_value(1.0f);
  f.choose("Sidechain rising edge", "Sidechain rising edge");
  EXPECT_TRUE(f.recorder.events().empty());
  EXPECT_EQ(f.params.mode.value(), 1);
}

TEST(ChoiceDropdown, AnUnnamedValueCanBeReplacedByANamedOne) {
  DropdownFixture f;
  f.params.mode.set_plain_value(3.0f);
  f.choose("Unknown", "Tempo / Transport");
  EXPECT_EQ(f.recorder.events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("mode"),
                                                                          RecordingGuiContext::set("mode", 0.0f),
                                                                          RecordingGuiContext::end("mode")}));
  EXPECT_EQ(f.params.mode.value(), 0);
}

}  // namespace
}  // namespace brimholt::effects
