// The transient shaper's editor driven headless: the panel's rectangles, the choice rows'
// selection and gestures, the hover texts and the host keyboard policy.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_whack/src/lib/whack_plugin.h"
#include "brimholt_whack/src/ui/whack_panel.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::whack {
namespace {

using Event = testing::RecordingGuiContext::Event;
using Mode = plugin::HostKeyboardPolicy::Mode;

// Checks the panel on two levels: its layout functions as plain arithmetic, and the whole editor
// through a harness that draws frames without a window. The fixture activates an offline host,
// opens the editor on that instance and clears the recorded events. Tests then find controls by
// their painted text, click or hover at its centre and run a frame, since input takes effect when
// a frame runs. Results are read back from the drawn texts, the gestures sent to the host, the
// host's parameter values and the keyboard policy.
TEST(WhackPanel, SectionRectanglesAt1000By740) {
  const WhackPanelLayout l = whack_panel_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1000.0f, 740.0f));
  struct Case {
    const char* what;
    gui::Rect rect;
    float left, top, width, height;
  };
  // The heights are shares of 740: 64 % and 26 % for the two rows, 6 % for the footer, with two
  // gaps of 2 % (14.8), so the footer ends at 695.6 + 44.4 = 740. Across, the gap is 10, and each
  // row's two widths plus the gap add up to 1000.
  const Case cases[] = {
      {"attack / sustain", l.attack_sustain, 0.0f, 0.0f, 320.0f, 473.6f},
      {"signal", l.signal, 330.0f, 0.0f, 670.0f, 473.6f},
      {"envelope", l.envelope, 0.0f, 488.4f, 540.0f, 192.4f},
      {"detection", l.detection, 550.0f, 488.4f, 450.0f, 192.4f},
      {"footer", l.footer, 0.0f, 695.6f, 1000.0f, 44.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.rect.left(), c.left, 1e-3f);
    EXPECT_NEAR(c.rect.top(), c.top, 1e-3f);
    EXPECT_NEAR(c.rect.width(), c.width, 1e-3f);
    EXPECT_NEAR(c.rect.height(), c.height, 1e-3f);
  }
  // Offsets carry over from the panel's corner.
  const WhackPanelLayout moved = whack_panel_layout(gui::Rect::from_ltrb(20.0f, 100.0f, 1020.0f, 840.0f));
  // The panel has the same size but starts at (20, 100), so 550 becomes 570 and 488.4 becomes
  // 588.4.
  EXPECT_NEAR(moved.detection.left(), 570.0f, 1e-3f);
  EXPECT_NEAR(moved.detection.top(), 588.4f, 1e-3f);
}

TEST(WhackPanel, AmountKnobsShrinkOnlyToFit) {
  struct Case {
    float width, diameter;
  };
  // Two knobs share the width with a gap of 8 between them, held between 52 and 174. For 258 that
  // is (258 - 8) / 2 = 125; 448 would give 220 and is capped at 174; 60 would give 26 and is
  // raised to 52. At 356 the cap is met exactly.
  for (const Case c : {Case{448.0f, 174.0f}, Case{356.0f, 174.0f}, Case{258.0f, 125.0f}, Case{60.0f, 52.0f}}) {
    EXPECT_FLOAT_EQ(amount_knob_diameter(c.width, 8.0f), c.diameter) << c.width;
  }
}

class WhackEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frame();
    // Saved between the two frames, so the policy test can tell what the first frame sent from
    // what later ones do.
    first_policy_ = harness_->policy().get();
    first_changes_ = harness_->policy().changes();
    harness_->run_frame();
    // Drops whatever opening the editor recorded, so tests see their own gestures.
    harness_->recorder()->clear();
  }
  std::vector<Event> events(std::string_view id) { return harness_->recorder()->events_for(id); }
  // The text's centre; the n-th of several equal texts in paint order.
  std::optional<gui::Vec2> centre_of(std::string_view text, std::size_t n = 0) {
    std::vector<gui::Vec2> found;
    // The search also returns longer texts that contain the words, so exact matches are picked out
    // before counting to n.
    for (const auto& r : harness_->find_text(text))
      if (r.text == text) found.push_back(r.rect.center());
    if (n >= found.size()) return std::nullopt;
    return found[n];
  }
  void click(std::string_view text, std::size_t n = 0) {
    const auto at = centre_of(text, n);
    // A failed assertion leaves this helper but not the calling test, which goes on with no click
    // made.
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frame();
  }
  bool selected(std::string_view text, std::size_t n = 0) {
    std::size_t seen = 0;
    for (const auto& r : harness_->find_text(text)) {
      if (r.text != text) continue;
      // Selection is judged by colour: the chosen label is painted in the product's primary
      // colour. The counter moves on exact matches alone, in the same order as centre_of.
      if (seen++ == n) return r.text_color == core::product_info("whack").primary;
    }
    // A missing label is reported as a failure, so expecting false cannot pass just because the
    // text is gone.
    ADD_FAILURE() << "no " << text;
    return false;
  }
  // Hovers the text and returns the texts drawn afterwards, in drawing order.
  std::vector<std::string> hover(std::string_view text) {
    const auto at = centre_of(text);
    // A fatal assertion cannot be used in a function that returns a value, hence the check and the
    // early return.
    EXPECT_TRUE(at) << text;
    if (!at) return {};
    harness_->move_to(*at);
    harness_->run_frames(40);  // past the hover delay
    std::vector<std::string> out;
    for (const auto& t : harness_->drawn_texts()) out.push_back(t.text);
    return out;
  }

  // Declared before the harness, which works on this host's instance and so has to be destroyed
  // first.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
  plugin::HostKeyboardPolicy first_policy_;
  std::size_t first_changes_ = 0;
};

TEST_F(WhackEditor, SectionsAndControlsAreDrawn) {
  for (const auto title : {kAttackSustainTitle, kSignalTitle, kEnvelopeTitle, kDetectionTitle}) {
    EXPECT_TRUE(harness_->text_record(title)) << title;
  }
  // The last three are the default values of the mix and the two durations as the knobs show them.
  for (const char* name : {"Attack", "Sustain", "Sensitivity", "Mix", "Output Gain", "Attack Shape", "Sustain Shape",
                           "Guard Mode", "100%", "15 ms", "150 ms"}) {
    EXPECT_TRUE(centre_of(name)) << name;
  }
  // The durations' names are longer than their 68 px knobs: they end in an ellipsis.
  EXPECT_FALSE(harness_->find_text("Attack Dur").empty());
  EXPECT_FALSE(harness_->find_text("Sustain Dur").empty());
  EXPECT_TRUE(harness_->find_drawn_text("AUDIBLE OUTPUT")) << "the waveform monitor";
}

TEST_F(WhackEditor, AHostChangeMovesTheSelectionOnTheNextFrame) {
  // "Medium" is painted twice: index 0 belongs to the attack shape and index 1 to the sustain
  // shape.
  EXPECT_TRUE(selected("Medium", 0));
  EXPECT_TRUE(selected("Clip"));
  host_.set_param("attack_shape", 2.0f);
  harness_->run_frame();
  EXPECT_TRUE(selected("Smooth"));
  EXPECT_FALSE(selected("Medium", 0));
  EXPECT_FALSE(selected("Pinpoint"));
  EXPECT_TRUE(selected("Medium", 1)) << "the sustain shape stays";
}

TEST_F(WhackEditor, ChoiceButtonsSendOneGestureEachAlsoWhenSelected) {
  struct Case {
    const char* label;
    std::size_t nth;
    const char* id;
    float normalized;
  };
  // With choices 0 to 2 the normalized value is the choice divided by 2, so Clip, choice 1, sends
  // 0.5. The repeated Smooth row clicks a button that is already selected, as does Medium, which
  // is the sustain shape's default.
  const Case cases[] = {
      {"Clip", 0, "guard", 0.5f},           {"Limit", 0, "guard", 1.0f},         {"Off", 0, "guard", 0.0f},
      {"Smooth", 0, "attack_shape", 1.0f},  {"Smooth", 0, "attack_shape", 1.0f}, {"Pinpoint", 0, "attack_shape", 0.0f},
      {"Medium", 1, "sustain_shape", 0.5f}, {"Fast", 0, "sustain_shape", 0.0f},  {"Slow", 0, "sustain_shape", 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleared for each row, so the comparison below also fails on an extra or a missing event.
    harness_->recorder()->clear();
    click(c.label, c.nth);
    EXPECT_EQ(harness_->recorder()->events(),
              (std::vector<Event>{Event{Event::Kind::Begin, c.id, 0.0f}, Event{Event::Kind::Set, c.id, c.normalized},
                                  Event{Event::Kind::End, c.id, 0.0f}}));
    // The gesture must also reach the parameter, not just the recorder.
    EXPECT_FLOAT_EQ(host_.param(c.id).normalized_value(), c.normalized);
  }
}

TEST_F(WhackEditor, DeltaHoverNamesTheToggleThenExplainsIt) {
  // The button's label carries a circle in front, so a bare "Delta Listen" among the drawn texts
  // can come only from the hover box.
  const std::vector<std::string> texts = hover("\u25CB  Delta Listen");
  const auto name = std::find(texts.begin(), texts.end(), "Delta Listen");
  const auto explanation = std::find(texts.begin(), texts.end(), kDeltaHoverText);
  ASSERT_NE(name, texts.end());
  ASSERT_NE(explanation, texts.end());
  // The texts are in drawing order, so a smaller position means the name is drawn before its
  // explanation.
  EXPECT_LT(name, explanation);
  EXPECT_FALSE(harness_->find_drawn_text("signed difference")) << "not the design system's Delta text";

  harness_->recorder()->clear();
  click("\u25CB  Delta Listen");
  EXPECT_EQ(harness_->recorder()->events(),
            (std::vector<Event>{Event{Event::Kind::Begin, "delta", 0.0f}, Event{Event::Kind::Set, "delta", 1.0f},
                                Event{Event::Kind::End, "delta", 0.0f}}));
}

TEST_F(WhackEditor, TheGuardGroupExplainsTheGuard) {
  EXPECT_TRUE(harness_->find_text(kGuardHoverText).empty()) << "not before hovering";
  // The returned texts are not needed; the call is made for the pointer move and the frames that
  // open the box.
  hover("Guard Mode");
  EXPECT_FALSE(harness_->find_text(kGuardHoverText).empty());
}

TEST_F(WhackEditor, KeyboardPolicy) {
  const std::vector<std::string> seven{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};
  // The first frame sent the navigation keys; later frames change nothing.
  EXPECT_EQ(first_policy_, (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  // One change after the first frame shows that the policy is sent once, not again with each
  // frame.
  EXPECT_EQ(first_changes_, 1u);
  harness_->run_frames(3);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  // While Ctrl is held the editor claims no keys, so the host's own shortcuts get through;
  // releasing it brings the list back.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  harness_->queue(gui::InputEvent::key_event("Control", false, {}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, seven}));
  // Typing a value into a knob keeps every key from the host.
  click("100%");
  harness_->run_frame();
  // The list is empty because this mode takes every key, so digits typed into the field do not
  // trigger host commands.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
}

}  // namespace
}  // namespace brimholt::whack
