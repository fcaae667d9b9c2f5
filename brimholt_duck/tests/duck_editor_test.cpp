// The duck's editor driven headless through its frame hook: the section layout, the cycle
// caption for each division and tempo, the routing row and threshold knob per trigger mode,
// the curve's height and its node drags, the signal window with its detector lanes and the
// threshold guides.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_duck/src/lib/duck_plugin.h"
#include "brimholt_duck/src/ui/duck_editor.h"
#include "brimholt_effects/src/lib/node_envelope.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::duck {
namespace {

using testing::RecordingGuiContext;
using Kind = RecordingGuiContext::Event::Kind;

// Takes the four edges, not a width and height, so the right and bottom values in the callers are
// absolute positions. The tolerance absorbs float rounding in fractions such as 0.66 x 740.
void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_NEAR(r.left(), l, 1e-3f);
  EXPECT_NEAR(r.top(), t, 1e-3f);
  EXPECT_NEAR(r.right(), right, 1e-3f);
  EXPECT_NEAR(r.bottom(), b, 1e-3f);
}

TEST(DuckPanelLayout, SectionsAreFractionsOfTheArea) {
  const DuckPanelLayout l = duck_panel_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1000.0f, 740.0f));
  expect_rect(l.routing, 0.0f, 488.4f, 490.0f, 680.8f);
  expect_rect(l.amount, 0.0f, 0.0f, 310.0f, 473.6f);
  expect_rect(l.measured, 500.0f, 488.4f, 1000.0f, 680.8f);
  expect_rect(l.envelope, 320.0f, 0.0f, 1000.0f, 473.6f);
  expect_rect(l.footer, 0.0f, 695.6f, 1000.0f, 740.0f);
  // An offset area moves every section with it.
  const DuckPanelLayout m = duck_panel_layout(gui::Rect::from_ltrb(20.0f, 100.0f, 220.0f, 200.0f));
  // The fractions apply to the area's size and its origin is then added: left 20 + 0.5 x 200 =
  // 120, top 100 + 0.66 x 100 = 166, bottom 100 + 0.92 x 100 = 192.
  expect_rect(m.measured, 120.0f, 166.0f, 220.0f, 192.0f);
}

// The height is what is available less 64, with a floor of 120: 411.6 gives 347.6, 184 lands
// exactly on the floor, and 20 would go negative without it.
TEST(DuckPanelLayout, TheCurveKeepsAtLeast120Points) {
  EXPECT_FLOAT_EQ(curve_plot_height(411.6f), 347.6f);
  EXPECT_FLOAT_EQ(curve_plot_height(184.0f), 120.0f);
  EXPECT_FLOAT_EQ(curve_plot_height(20.0f), 120.0f);
}

class DuckEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  DuckPlugin& duck() { return host_.plugin_as<DuckPlugin>(); }
  DuckParams& params() { return *duck().duck_params(); }
  // Runs frames after the change so that the paint records the tests read already reflect it. A
  // value stored straight into a shared cell needs its own frames before a check.
  void set(std::string_view id, float plain) {
    host_.set_param(id, plain);
    harness_->run_frames(2);
  }
  // Text counts as shown when either lookup finds it, so a false result means that both came back
  // empty.
  bool shows(std::string_view text) {
    return harness_->text_record(text).has_value() || harness_->find_drawn_text(text).has_value();
  }
  // Takes the milliseconds as already formatted text, so a match also pins the rounding to one
  // decimal.
  std::string caption(const char* ms) {
    return std::string("0 \u2014 ") + ms +
           " ms \u00b7 drag interior nodes horizontally / vertically; endpoints vertically";
  }
  // The curve's plot well: the well inside the envelope section.
  std::optional<gui::Rect> curve_plot() {
    const auto title = harness_->text_record(kEnvelopeTitle);
    if (!title) return std::nullopt;
    // Takes the first match in paint order. The fill picks out wells, the top test drops those
    // above the title, and the left test drops those of the amount column while allowing a well
    // that starts up to 60 points left of the title text.
    for (const gui::PaintRecord& r : harness_->paint_log())
      if (r.kind == gui::PaintRecord::Kind::Rect && r.fill == core::palette::kWellFill &&
          r.rect.left() > title->rect.left() - 60.0f && r.rect.top() > title->rect.top())
        return r.rect;
    return std::nullopt;
  }
  // A click toggles, so calling this while the window is open closes it. A failed assertion here
  // leaves only this helper, and the calling test carries on.
  void open_signal_window() {
    const auto button = harness_->text_center(kSignalButton);
    ASSERT_TRUE(button);
    harness_->click(*button);
    harness_->run_frames(2);
  }

  // Declared before the harness, which is built on this host's instance: members are destroyed in
  // reverse order, so the harness goes first.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(DuckEditor, DrawsItsFourSectionsAndTheFooter) {
  for (std::string_view text : {kRoutingTitle, kAmountTitle, kMeasuredTitle, kEnvelopeTitle, kCurveLabel, kTarget,
                                kSignalButton, kMeasuredNote, std::string_view("OUTPUT")})
    EXPECT_TRUE(shows(text)) << text;
  // The threshold knob is not in this list because the editor starts in tempo mode, where it is
  // not drawn.
  for (std::string_view name : {"Depth", "Mix", "Output dB"}) EXPECT_FALSE(harness_->find_text(name).empty()) << name;
}

TEST_F(DuckEditor, TheCaptionShowsTheCycleLengthAtTheTempo) {
  EXPECT_TRUE(shows(caption("500.0"))) << "120 BPM before any host tempo";
  struct Case {
    int division;
    double tempo;
    const char* ms;
  };
  // Each value is 60000 / tempo x beats per cycle: a dotted eighth at 120 BPM is 500 x 0.75 =
  // 375.0, an eighth triplet 500 / 3 = 166.7, and a sixteenth at 140 BPM 428.57 x 0.25 = 107.1.
  for (const Case c : {Case{0, 120.0, "2000.0"}, Case{5, 120.0, "375.0"}, Case{6, 120.0, "166.7"},
                       Case{2, 120.0, "500.0"}, Case{2, 90.0, "666.7"}, Case{4, 140.0, "107.1"}}) {
    SCOPED_TRACE(c.ms);
    // Stored before the division is set, because the frames that draw both run inside that call.
    duck().tempo_cell()->store(c.tempo);
    set("division", static_cast<float>(c.division));
    EXPECT_TRUE(shows(caption(c.ms)));
  }
}

TEST_F(DuckEditor, TheRoutingRowAndTheThresholdKnobFollowTheMode) {
  struct Case {
    int mode;
    std::optional<std::string_view> source_label;
    bool source_list;
  };
  // Sidechain mode comes last on purpose: the checks after the loop need the level readout and the
  // threshold knob, which only that mode shows.
  for (const Case c : {Case{0, kTempoSource, false}, Case{2, kMidiSource, false}, Case{1, std::nullopt, true}}) {
    SCOPED_TRACE(c.mode);
    set("mode", static_cast<float>(c.mode));
    // In sidechain mode both of these must be absent, since the source list takes the place of the
    // fixed source label.
    EXPECT_EQ(shows(kTempoSource), c.mode == 0);
    EXPECT_EQ(shows(kMidiSource), c.mode == 2);
    // The detector cell has not been written by the test yet, so this is the readout's starting
    // value.
    EXPECT_EQ(shows("-200.0 dBFS"), c.source_list);
    EXPECT_EQ(shows("External \u00b7 Aux"), c.source_list) << "the closed list shows the current source";
    EXPECT_EQ(harness_->find_text("Trigger threshold").empty(), !c.source_list);
    EXPECT_TRUE(shows(kModeNames[static_cast<std::size_t>(c.mode)]));
  }
  // The readout follows the cell; the threshold knob (84 px, its long name cut short under the
  // dial) sits left of the output knob (76 px).
  duck().detector_level_cell()->store(-17.26);
  harness_->run_frames(2);
  EXPECT_TRUE(shows("-17.3 dBFS"));
  const auto names = harness_->find_text("Trigger threshold");
  const std::optional<gui::PaintRecord> threshold =
      names.empty() ? std::nullopt : std::optional<gui::PaintRecord>(names.front());
  const auto output = harness_->text_record("Output dB");
  ASSERT_TRUE(threshold && output);
  // Centre distance between the two knob names, standing in for that of the dials. The radii add
  // up to 42 + 38 = 80, so 80 or more means no overlap, and 104 at most keeps the gap within 24.
  const float between = output->rect.center().x - threshold->rect.center().x;
  EXPECT_GE(between, 84.0f / 2.0f + 76.0f / 2.0f);
  EXPECT_LE(between, 84.0f / 2.0f + 76.0f / 2.0f + 24.0f);
}

TEST_F(DuckEditor, TheCurveTakesTheSectionsHeightLess64) {
  const auto plot = curve_plot();
  ASSERT_TRUE(plot);
  // The area is 740 high: the section 0.64 of it, its body 46 + 16 less.
  EXPECT_NEAR(plot->height(), curve_plot_height(0.64f * 740.0f - 62.0f), 0.5f);
}

TEST_F(DuckEditor, DraggingTheSecondNodeEditsItsLevelAndTime) {
  const auto plot = curve_plot();
  ASSERT_TRUE(plot);
  const effects::NodeTimes times = effects::node_times(0.15f, 0.5f, 0.85f);
  // Screen y grows downwards, so a level is measured up from the plot's bottom edge. The press has
  // to land on the node, which therefore relies on the default times and a second-node level of
  // 0.1.
  const gui::Vec2 node{plot->left() + times[1] * plot->width(), plot->bottom() - 0.1f * plot->height()};
  // The target time 0.3 stays left of the next node at 0.5, so the drag does not run into its
  // neighbour.
  const gui::Vec2 to{plot->left() + 0.3f * plot->width(), plot->bottom() - 0.4f * plot->height()};
  // Cleared so that the gesture and id checks below see only what the drag produces.
  harness_->recorder()->clear();
  harness_->drag(node, to, 6);
  harness_->run_frame();
  std::string why;
  EXPECT_TRUE(harness_->recorder()->gestures_well_formed(&why)) << why;
  // With no events this loop would pass by itself; the value checks after it prove that the drag
  // reached both parameters.
  for (const auto& e : harness_->recorder()->events())
    EXPECT_TRUE(e.id == "node1" || e.id == "time1") << "nothing else moves: " << e.id;
  EXPECT_NEAR(params().node1.value(), 0.4f, 0.02f);
  EXPECT_NEAR(params().time1.value(), 0.3f, 0.02f);
}

TEST_F(DuckEditor, TheSignalButtonTogglesTheWindowWithTheDetectorLanes) {
  // A missing flag reads as closed, which is the state before the first click.
  EXPECT_FALSE(harness_->context().memory().get_or<bool>(signal_window_open_id(), false));
  EXPECT_FALSE(shows(kSignalWindowTitle));
  open_signal_window();
  EXPECT_TRUE(harness_->context().memory().get_or<bool>(signal_window_open_id(), false));
  EXPECT_TRUE(shows(kSignalWindowTitle));
  EXPECT_TRUE(shows("LIVE AUDIO / ADDED & REMOVED"));
  // The view's own button opens the detector lanes.
  const auto detail = harness_->text_center("Signal detail");
  ASSERT_TRUE(detail);
  harness_->click(*detail);
  harness_->run_frames(2);
  // Source 1 is the external input, the setting the editor starts with, so the internal label must
  // be absent.
  for (std::string_view label : detector_lane_labels(1)) EXPECT_TRUE(shows(label)) << label;
  EXPECT_FALSE(shows("Internal detector L"));
  EXPECT_TRUE(harness_->find_text("Drag threshold").empty()) << "no threshold in tempo mode";
  // The second label follows the detector source on the next frame; sidechain mode adds the
  // threshold guides.
  host_.set_param("detector_source", 0);
  host_.set_param("mode", 1);
  // One frame only, with both parameters set directly on the host beforehand: labels and guides
  // must follow in the very next frame, without a second one to settle.
  harness_->run_frame();
  EXPECT_TRUE(shows("Internal detector L"));
  EXPECT_FALSE(shows("External detector L"));
  // The guide's text carries the current threshold, here still the default of -24.0 dBFS.
  EXPECT_FALSE(harness_->find_text("Drag threshold \u00b7 -24.0 dBFS").empty());
  set("mode", 2);
  EXPECT_TRUE(harness_->find_text("Drag threshold").empty());
  // The button closes it again.
  open_signal_window();
  EXPECT_FALSE(harness_->context().memory().get_or<bool>(signal_window_open_id(), false));
  EXPECT_FALSE(shows(kSignalWindowTitle));
}

TEST_F(DuckEditor, TheNotesTellWhatTheControlsDo) {
  // Each search word occurs in the hover text but not in the label under the pointer, so finding
  // it proves that the hover text opened.
  for (const auto& [text, needle] : {std::pair{kMeasuredNote, std::string_view("retriggers")},
                                     std::pair{kTarget, std::string_view("detection-only")}}) {
    const auto label = harness_->text_record(text);
    ASSERT_TRUE(label) << text;
    harness_->move_to(label->rect.center());
    harness_->run_frames(40);  // past the hover delay
    EXPECT_TRUE(harness_->find_drawn_text(needle)) << needle;
    // Moves off the label and lets frames pass, so the next label's hover starts afresh.
    harness_->move_to({5.0f, 5.0f});
    harness_->run_frames(5);
  }
}

}  // namespace
}  // namespace brimholt::duck
