// The null utility's editor driven headless through its frame hook: the residual readout,
// the two choices as one gesture each, the delta toggle, the panel's height limits, the card
// colours and the host keyboard policy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_null/src/lib/null_editor.h"
#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::null {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using testing::RecordingGuiContext;

// The policy comparisons below use vector equality, so the order of the keys counts as well as
// their names.
const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

TEST(NullEditorText, ResidualReadout) {
  struct Case {
    float level;
    const char* text;
  };
  // Half of +6 dB is 0.5 * 1.9953 = 0.9976, which is 6 - 6.0206 = -0.0206 dB and must show as
  // -0.02. Zero, negative and NaN levels have no logarithm to show and read as minus infinity,
  // while positive infinity keeps its own text.
  const float plus_6_db = std::pow(10.0f, 6.0f / 20.0f);
  for (const Case c :
       {Case{0.0f, "\u2212\u221e dBFS"}, Case{std::numeric_limits<float>::quiet_NaN(), "\u2212\u221e dBFS"},
        Case{-0.5f, "\u2212\u221e dBFS"}, Case{1.0f, "0.00 dBFS"}, Case{0.5f * plus_6_db, "-0.02 dBFS"},
        Case{std::pow(10.0f, -42.37f / 20.0f), "-42.37 dBFS"}, Case{2.0f, "6.02 dBFS"},
        Case{std::numeric_limits<float>::infinity(), "inf dBFS"}}) {
    EXPECT_EQ(residual_text(c.level), c.text) << c.level;
  }
}

TEST(NullEditorLayout, CardsAtTheirFractionsOfThePanel) {
  // The panel is 1000 by 500 and does not start at the origin, so a forgotten offset would show.
  // The upper cards are 330 high (0.66 of 500), the lower ones start 340 down (0.68) and the
  // footer starts 470 down (0.94).
  const NullPanelLayout l = null_panel_layout(gui::Rect::from_ltrb(100.0f, 200.0f, 1100.0f, 700.0f));
  EXPECT_EQ(l.alignment, gui::Rect::from_ltrb(100.0f, 200.0f, 400.0f, 530.0f));
  EXPECT_EQ(l.detail, gui::Rect::from_ltrb(410.0f, 200.0f, 1100.0f, 530.0f));
  EXPECT_EQ(l.residual, gui::Rect::from_ltrb(100.0f, 540.0f, 580.0f, 660.0f));
  EXPECT_EQ(l.combine, gui::Rect::from_ltrb(590.0f, 540.0f, 1100.0f, 660.0f));
  EXPECT_EQ(l.footer, gui::Rect::from_ltrb(100.0f, 670.0f, 1100.0f, 700.0f));
}

TEST(NullEditorLayout, CardsUseTheAccentUntilASecondaryColourIsStored) {
  // Filled by the draw callback on each frame. It starts empty, so the assertion after the first
  // frame also proves that the callback ran.
  std::optional<CardColors> seen;
  testing::GuiHarness h([&](gui::Ui& ui) { seen = card_colors(ui); },
                        [](gui::Context& ctx) { core::install_theme(ctx, kProductId); });
  h.run_frame();
  const core::ProductInfo info = core::product_info(kProductId);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->accent, info.primary);
  EXPECT_EQ(seen->second, info.primary) << "nothing stored yet: the accent";
  // The harness keeps one context across frames, so a colour stored here, between two frames, is
  // seen by the second. It is stored under the product's category.
  core::store_instrument_memory(h.context(), info.category, info.secondary);
  h.run_frame();
  EXPECT_EQ(seen->second, info.secondary);
}

class NullEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    make_harness(1600.0f, 900.0f);
  }
  void make_harness(float width, float height) {
    // The size goes into the editor state before the harness is built from the instance. A second
    // call replaces the harness but keeps the host, and with it the parameter values.
    host_.plugin_as<NullPlugin>().null_params()->editor_state->set_size(
        {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  NullPlugin& plugin() { return host_.plugin_as<NullPlugin>(); }
  RecordingGuiContext& recorder() { return *harness_->recorder(); }

  // Opens the drop-down showing `face` and picks `entry`.
  void choose(const std::string& face, const std::string& entry) {
    const auto at = harness_->text_center(face);
    ASSERT_TRUE(at) << face;
    harness_->click(*at);
    harness_->run_frames(2);
    const auto drawn = harness_->find_text(entry);
    ASSERT_FALSE(drawn.empty()) << entry;
    // When the entry is already chosen, its text can be found on the closed face as well as in the
    // open list. The last match is the one clicked.
    harness_->click(drawn.back().rect.center());
    harness_->run_frames(2);
  }

  // The harness is built on this host's instance. Declared first, the host is destroyed last.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(NullEditor, DrawsTheFourCardsAndTheFooter) {
  for (const std::string_view title : {kAlignmentTitle, kResidualTitle, kCombineTitle})
    EXPECT_TRUE(harness_->text_record(title)) << title;
  EXPECT_TRUE(harness_->find_drawn_text("LIVE AUDIO")) << "the signal-detail view";
  EXPECT_TRUE(harness_->find_drawn_text("OUTPUT")) << "the footer";
  EXPECT_TRUE(harness_->find_drawn_text("Combine"));
  EXPECT_TRUE(harness_->find_drawn_text("Delay path"));
  EXPECT_TRUE(harness_->find_drawn_text("Delta"));
}

TEST_F(NullEditor, ResidualReadoutFollowsTheCellInTheProductColour) {
  const core::ProductInfo info = core::product_info(kProductId);
  struct Case {
    float level;
    const char* text;
  };
  for (const Case c : {Case{0.0f, "\u2212\u221e dBFS"}, Case{std::pow(10.0f, -42.37f / 20.0f), "-42.37 dBFS"},
                       Case{std::numeric_limits<float>::quiet_NaN(), "\u2212\u221e dBFS"}, Case{1.0f, "0.00 dBFS"}}) {
    // The test writes the cell itself, with no audio running, and one frame must be enough to show
    // it. The NaN case comes after a valid level, so a readout that merely kept its last text
    // would fail.
    plugin().residual_level()->store(c.level);
    harness_->run_frame();
    const auto record = harness_->text_record(c.text);
    ASSERT_TRUE(record) << c.text;
    EXPECT_EQ(record->font, gui::FontId::monospace(28.0f));
    EXPECT_EQ(record->text_color, info.primary);
  }
}

TEST_F(NullEditor, EachChoiceIsOneGesture) {
  // The cases build on each other: the third opens the face that the first one left behind. Each
  // choice has two entries, so the normalized values are 0 and 1.
  struct Case {
    std::string face, entry, id;
    float normalized;
  };
  for (const Case& c :
       {Case{"Subtract reference", "Add reference", "mode", 1.0f}, Case{"Reference", "Main", "delay_target", 1.0f},
        Case{"Add reference", "Subtract reference", "mode", 0.0f}}) {
    recorder().clear();
    choose(c.face, c.entry);
    EXPECT_EQ(recorder().events(), (std::vector<RecordingGuiContext::Event>{
                                       RecordingGuiContext::begin(c.id), RecordingGuiContext::set(c.id, c.normalized),
                                       RecordingGuiContext::end(c.id)}))
        << c.face << " -> " << c.entry;
    EXPECT_TRUE(harness_->text_center(c.entry)) << "the face shows the new choice";
  }
  // Choosing what is already chosen sends nothing.
  recorder().clear();
  // The list is still opened and its entry clicked, so the empty recording shows that the
  // unchanged value was suppressed and not that the click missed.
  choose("Main", "Main");
  EXPECT_TRUE(recorder().events().empty());
}

TEST_F(NullEditor, DeltaToggleIsOneGestureAndExplainsItself) {
  const auto at = harness_->text_center("\u25CB  Delta");
  ASSERT_TRUE(at);
  // The pointer rests on the toggle without a click so that the hover texts appear. The recorder
  // is cleared afterwards, which leaves only the events of the click.
  harness_->move_to(*at);
  harness_->run_frames(3);
  EXPECT_TRUE(harness_->find_drawn_text("Processed minus raw main")) << "the editor's own hover text";
  EXPECT_TRUE(harness_->find_drawn_text("Listen to the signed difference")) << "the toggle's own";
  recorder().clear();
  harness_->click(*at);
  harness_->run_frame();
  EXPECT_EQ(recorder().events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("delta"),
                                                                          RecordingGuiContext::set("delta", 1.0f),
                                                                          RecordingGuiContext::end("delta")}));
  EXPECT_TRUE(plugin().null_params()->delta.value());
}

// At the smallest size the lower cards lie below the window; the editor scrolls to them, and
// their controls work there.
TEST_F(NullEditor, LowerCardsAreReachableInASmallWindow) {
  // Replaces the 1600 by 900 harness from SetUp. References taken from recorder() before this call
  // would dangle.
  make_harness(1000.0f, 600.0f);
  const auto before = harness_->text_record(kCombineTitle);
  ASSERT_TRUE(before);
  EXPECT_GT(before->rect.bottom(), 600.0f) << "below the window at first";
  // The panel alone is 740 high in a window of 600, and 2000 is far more than the overhang, so the
  // view ends up at the bottom of its content.
  harness_->wheel({500.0f, 300.0f}, -2000.0f);
  harness_->run_frames(3);
  const auto after = harness_->text_record(kCombineTitle);
  ASSERT_TRUE(after);
  EXPECT_LT(after->rect.bottom(), 600.0f);
  const auto footer = harness_->find_drawn_text("OUTPUT");
  ASSERT_TRUE(footer);
  EXPECT_LT(footer->rect.bottom(), 600.0f) << "the footer too";
  recorder().clear();
  choose("Reference", "Main");
  // The three events are begin, set and end, the same single gesture as in the large window.
  EXPECT_EQ(recorder().events_for("delay_target").size(), 3u);
  EXPECT_EQ(plugin().null_params()->delay_target.value(), 1);
}

// The main panel on its own (in the editor it scrolls, so there it is always 740 high): its
// height shows in the titles, card 1's 24 px below the panel's top, card 3's 24 px below 0.68
// of its height.
TEST(NullEditorLayout, PanelIsAtMost740AndAtLeast100High) {
  // With 112 px taken above the panel, a 700 px window leaves 588 and a 250 px window leaves 138.
  // A 150 px window would leave 38 and a 60 px window less than nothing, so both give the minimum
  // of 100. 1400 px would leave 1288, cut to 740.
  struct Case {
    float window_height;
    float panel_height;
  };
  testing::OfflineHost host{plugin::product_description()};
  ASSERT_TRUE(host.activate(48000.0f, 512));
  auto& p = host.plugin_as<NullPlugin>();
  // The panel is drawn without the editor around it, so the test passes in the parameters and
  // shared cells itself. They come from the plugin inside host, which must outlive the harness.
  const NullEditorHandles handles{p.null_params(), p.readout(), p.lanes(), p.residual_level()};
  RecordingGuiContext recorder(host.instance());
  const plugin::ParamSetter setter(recorder);
  const core::ProductInfo info = core::product_info(kProductId);
  // The header, its gap and the margins take 112 px above the panel.
  for (const Case c :
       {Case{1400.0f, 740.0f}, Case{700.0f, 588.0f}, Case{250.0f, 138.0f}, Case{150.0f, 100.0f}, Case{60.0f, 100.0f}}) {
    testing::HarnessOptions options;
    options.height = c.window_height;
    testing::GuiHarness h([&](gui::Ui& ui) { main_panel(ui, info, setter, handles); },
                          [](gui::Context& ctx) { core::install_theme(ctx, kProductId); }, options);
    h.run_frames(2);
    const auto top = h.text_record(kAlignmentTitle);
    const auto lower = h.text_record(kResidualTitle);
    ASSERT_TRUE(top && lower) << c.window_height;
    // Both titles sit 24 px below their card's top, so that offset cancels and the distance
    // between them is 0.68 of the height. For 588 the titles are 399.84 px apart, and 399.84 /
    // 0.68 gives 588 back.
    EXPECT_NEAR((lower->rect.center().y - top->rect.center().y) / 0.68f, c.panel_height, 0.5f) << c.window_height;
  }
}

TEST_F(NullEditor, KeyboardPolicyIsSentOnlyWhenItChanges) {
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  // The first policy counts as one change, and the five further frames must add none.
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);

  // Holding Control hands the keys to the host. Press and release are two changes, which brings
  // the count to 3.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  harness_->queue(gui::InputEvent::key_event("Control", false, {}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  EXPECT_EQ(harness_->policy().changes(), 3u);

  // Typing a value into a knob gives every key to the editor.
  const auto value = harness_->text_center("0");
  ASSERT_TRUE(value) << "the delay knob's value";
  // The click opens the value for typing. Listing single keys would not do here, since digits must
  // reach the editor too.
  harness_->click(*value);
  harness_->run_frames(3);
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
}

}  // namespace
}  // namespace brimholt::null
