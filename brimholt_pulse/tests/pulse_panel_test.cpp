// The tremolo's editor driven headless: the panel's rectangles, the knobs under Sync, the
// selectors' gestures and selection, the section colours and the host keyboard policy.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_pulse/src/lib/pulse_plugin.h"
#include "brimholt_pulse/src/ui/pulse_panel.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::pulse {
namespace {

using Event = testing::RecordingGuiContext::Event;
using Mode = plugin::HostKeyboardPolicy::Mode;

// The three rows are 473.6, 192.4 and 44.4 high with two gaps of 14.8, which adds up to 740.
// Columns are 10 apart. The content rectangle of the signal section is inset by 16 at the left,
// right and bottom and by 46 at the top.
TEST(PulsePanel, SectionRectanglesAt1000By740) {
  const PulsePanelLayout l = pulse_panel_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1000.0f, 740.0f));
  struct Case {
    const char* what;
    gui::Rect rect;
    float left, top, right, bottom;
  };
  const Case cases[] = {
      {"rhythm", l.rhythm, 0.0f, 0.0f, 320.0f, 473.6f},
      {"signal", l.signal, 330.0f, 0.0f, 1000.0f, 473.6f},
      {"division", l.division, 0.0f, 488.4f, 630.0f, 680.8f},
      {"stereo", l.stereo, 640.0f, 488.4f, 1000.0f, 680.8f},
      {"footer", l.footer, 0.0f, 695.6f, 1000.0f, 740.0f},
      {"signal content", core::reference_section_content_rect(l.signal, kSignalTitle), 346.0f, 46.0f, 984.0f, 457.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(c.rect.left(), c.left);
    EXPECT_FLOAT_EQ(c.rect.top(), c.top);
    EXPECT_FLOAT_EQ(c.rect.right(), c.right);
    // Bottom edges get a fixed tolerance because EXPECT_FLOAT_EQ accepts only 4 units in the last
    // place, about 0.00024 near 680.
    EXPECT_NEAR(c.rect.bottom(), c.bottom, 1e-3f);
  }
  // Offsets carry over from the panel's corner.
  const PulsePanelLayout moved = pulse_panel_layout(gui::Rect::from_ltrb(20.0f, 100.0f, 1020.0f, 840.0f));
  // The moved rectangle has the same size, so only the corner is added: 640 + 20 = 660 and 488.4 +
  // 100 = 588.4.
  EXPECT_FLOAT_EQ(moved.stereo.left(), 660.0f);
  EXPECT_NEAR(moved.stereo.top(), 588.4f, 1e-3f);
}

// The expected diameters are half of the width left after the gap of 8, held between 52 and 176. A
// width of 258 gives (258 - 8) / 2 = 125, and 360 gives exactly 176. At 60 the half would be 26,
// so the minimum of 52 applies even though two such knobs no longer fit.
TEST(PulsePanel, RhythmKnobsShrinkOnlyToFit) {
  struct Case {
    float width, diameter;
  };
  for (const Case c : {Case{448.0f, 176.0f}, Case{360.0f, 176.0f}, Case{258.0f, 125.0f}, Case{60.0f, 52.0f}}) {
    EXPECT_FLOAT_EQ(rhythm_knob_diameter(c.width, 8.0f), c.diameter) << c.width;
  }
}

// The panel alone (no product frame) in an area of a given height below the header.
struct PanelRig {
  // The frame function captures `this` and writes `layout` and `colors` on every run, so these
  // hold nothing useful before the first run_frame, and the rig must stay where it was built.
  explicit PanelRig(float below_header)
      : harness(
            [this, below_header](gui::Ui& ui) {
              const float h = core::kHeaderHeight + core::kHeaderGap + below_header;
              ui.allocate_ui_with_layout({1000.0f, h}, gui::Layout::top_down(gui::Align::Min), [this](gui::Ui& area) {
                colors = section_colors(area);
                layout = pulse_panel(area, core::product_info("pulse"), "pulse", setter, state);
              });
            },
            {}, testing::HarnessOptions{1100.0f, 1400.0f}) {}

  PulseParams params;
  testing::RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  // `params` is a member of the rig, so the shared pointer gets a deleter that does nothing; the
  // default one would delete an object that was not allocated with new. The state must therefore
  // not outlive the rig.
  PulseEditorState state{std::shared_ptr<PulseParams>(&params, [](PulseParams*) {}),
                         std::make_shared<core::MeterReadout>(), std::make_shared<WaveformBuffer>(48000.0f)};
  PulsePanelLayout layout;
  SectionColors colors;
  // Declared last so that everything the frame function uses is built before the harness and
  // destroyed after it.
  testing::GuiHarness harness;
};

// The panel's height is held between 100 and 740. With 60 or 10 available it keeps 100 and extends
// past the area instead of collapsing.
TEST(PulsePanel, PanelHeightFollowsTheAvailableHeight) {
  struct Case {
    float available, height;
  };
  for (const Case c : {Case{1000.0f, 740.0f}, Case{5000.0f, 740.0f}, Case{60.0f, 100.0f}, Case{10.0f, 100.0f}}) {
    SCOPED_TRACE(c.available);
    PanelRig rig(c.available);
    rig.harness.run_frame();
    // Rhythm is in the top row and the footer is the bottom one, so this difference spans the
    // whole panel.
    EXPECT_FLOAT_EQ(rig.layout.footer.bottom() - rig.layout.rhythm.top(), c.height);
  }
}

TEST(PulsePanel, WithoutAStoredSecondaryColourSectionsUseTheAccentTwice) {
  PanelRig rig(800.0f);
  rig.harness.run_frame();
  EXPECT_FALSE(core::read_instrument_secondary(rig.harness.context()));
  EXPECT_EQ(rig.colors.second, rig.colors.accent);
  // The colour goes into the GUI context, not into the rig. The panel reads its colours anew in
  // each frame, so another frame has to run before the change shows.
  core::store_instrument_memory(rig.harness.context(), "MODULATION / TREMOLO", core::Color::from_packed(0xffa562ec));
  rig.harness.run_frame();
  EXPECT_EQ(rig.colors.second, core::Color::from_packed(0xffa562ec));
}

// Drives the complete editor of an activated offline instance. The helpers find controls by their
// drawn text, so a label must be on screen in the latest frame before it can be clicked or
// dragged. SetUp draws two frames and then clears the recorder, so tests see only the events they
// cause.
class PulseEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
    harness_->recorder()->clear();
  }
  std::vector<Event> events(std::string_view id) { return harness_->recorder()->events_for(id); }
  // A failed assertion here leaves only this helper, not the calling test. The frame after the
  // click lets the editor draw the result before the caller looks at it.
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frame();
  }
  // Drags the dial above a knob's name label upwards.
  void drag_knob(std::string_view name) {
    const auto label = harness_->text_record(name);
    ASSERT_TRUE(label) << name;
    // The dial has no text of its own to search for, so its position is taken as 50 points above
    // the label's top edge. A change to the knob's size or label spacing can make the drag miss.
    const gui::Vec2 dial{label->rect.center().x, label->rect.top() - 50.0f};
    harness_->drag(dial, {dial.x, dial.y - 40.0f});
    harness_->run_frame();
  }
  // GoogleTest's fatal assertions need a void function, so a missing text is recorded as a failure
  // and a default colour is returned.
  gui::Color32 text_color(std::string_view text) {
    const auto r = harness_->text_record(text);
    EXPECT_TRUE(r) << text;
    return r ? r->text_color : gui::Color32{};
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(PulseEditor, SyncDisablesRateButNotDepth) {
  drag_knob("Rate");
  EXPECT_FALSE(events("rate").empty()) << "Rate takes input while Sync is off";
  // Without this the events of the first drag would still be there and the check for none below
  // would fail.
  harness_->recorder()->clear();

  host_.set_param("sync", 1.0f);
  // The panel must be drawn once with Sync on before the drag, or the knob would still be in its
  // enabled state.
  harness_->run_frame();
  drag_knob("Rate");
  EXPECT_TRUE(events("rate").empty()) << "Rate ignores input while Sync is on";
  drag_knob("Depth");
  EXPECT_FALSE(events("depth").empty());
  EXPECT_TRUE(harness_->recorder()->gestures_well_formed());
}

// Seven divisions normalize to index / 6, so "1/4" at index 2 gives 2/6 and "1/8T" at index 6
// gives 1. "1/8T" comes twice in a row on purpose: clicking the button already selected must send
// the full Begin, Set, End again.
TEST_F(PulseEditor, DivisionButtonsSendOneGestureEachAlsoWhenSelected) {
  struct Case {
    const char* label;
    float normalized;
  };
  for (const Case c : {Case{"1/8T", 1.0f}, Case{"1/8T", 1.0f}, Case{"1/1", 0.0f}, Case{"1/8D", 5.0f / 6.0f},
                       Case{"1/4", 2.0f / 6.0f}}) {
    SCOPED_TRACE(c.label);
    harness_->recorder()->clear();
    click_text(c.label);
    EXPECT_EQ(events("division"), (std::vector<Event>{Event{Event::Kind::Begin, "division", 0.0f},
                                                      Event{Event::Kind::Set, "division", c.normalized},
                                                      Event{Event::Kind::End, "division", 0.0f}}));
    EXPECT_FLOAT_EQ(host_.param("division").normalized_value(), c.normalized);
  }
}

TEST_F(PulseEditor, ShapeButtonsSelectAndSet) {
  const gui::Color32 accent = core::product_info("pulse").primary;
  struct Case {
    float value;
    const char* selected;
  };
  for (const Case c : {Case{2.0f, "Square"}, Case{1.0f, "Triangle"}, Case{0.0f, "Sine"}}) {
    SCOPED_TRACE(c.selected);
    host_.set_param("shape", c.value);
    harness_->run_frame();
    for (const auto& label : kShapeLabels) {
      // Comparing the two conditions checks both directions: the selected label has the accent
      // colour and the others do not.
      EXPECT_EQ(text_color(label) == accent, label == c.selected) << label;
    }
  }
  harness_->recorder()->clear();
  // The loop ended on Sine, so this click is a real change. Square has plain value 2 of 0 to 2,
  // which the event reports as normalized 1.
  click_text("Square");
  EXPECT_EQ(events("shape"),
            (std::vector<Event>{Event{Event::Kind::Begin, "shape", 0.0f}, Event{Event::Kind::Set, "shape", 1.0f},
                                Event{Event::Kind::End, "shape", 0.0f}}));
  // The selected division follows the parameter too.
  host_.set_param("division", 6.0f);
  harness_->run_frame();
  EXPECT_EQ(text_color("1/8T"), accent);
  EXPECT_NE(text_color("1/4"), accent);
}

TEST_F(PulseEditor, SectionsAndHoverTexts) {
  for (const auto title : {kRhythmTitle, kSignalTitle, kDivisionTitle, kStereoTitle}) {
    EXPECT_TRUE(harness_->text_record(title)) << title;
  }
  EXPECT_TRUE(harness_->find_drawn_text("Beat division"));
  EXPECT_TRUE(harness_->find_drawn_text("LFO shape"));
  EXPECT_TRUE(harness_->find_drawn_text("AUDIBLE OUTPUT"));
  EXPECT_TRUE(harness_->text_record("Stereo Phase"));
  EXPECT_TRUE(harness_->text_record("Output"));
}

// The change counter shows that a policy is sent only when it differs from the last one: 1 after
// the opening frames, then one more for pressing Control and one for releasing it, which makes 3.
TEST_F(PulseEditor, KeyboardPolicy) {
  const std::vector<std::string> seven{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};
  // The first frame sent the navigation keys; later frames change nothing.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(3);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  harness_->queue(gui::InputEvent::key_event("Control", false, {}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  EXPECT_EQ(harness_->policy().changes(), 3u);
  // Typing a value into a knob keeps every key from the host.
  click_text("4.00 Hz");
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
}

}  // namespace
}  // namespace brimholt::pulse
