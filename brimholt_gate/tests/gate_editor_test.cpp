// The gate's editor driven headless through its frame hook: the section layout, the area's
// height in short and tall windows, the signal-detail window and its lanes, the threshold
// edited from the knob and from the amber guides, the detector note's hover text and the host
// keyboard policy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_gate/src/lib/gate_plugin.h"
#include "brimholt_gate/src/ui/gate_editor.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::gate {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using testing::RecordingGuiContext;
using Kind = RecordingGuiContext::Event::Kind;

const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_FLOAT_EQ(r.left(), l);
  EXPECT_FLOAT_EQ(r.top(), t);
  EXPECT_FLOAT_EQ(r.right(), right);
  EXPECT_FLOAT_EQ(r.bottom(), b);
}

TEST(GatePanelLayout, SectionsAreFractionsOfTheArea) {
  const GatePanelLayout l = gate_panel_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1000.0f, 740.0f));
  expect_rect(l.shape, 0.0f, 0.0f, 320.0f, 488.4f);
  expect_rect(l.signal, 330.0f, 0.0f, 1000.0f, 488.4f);
  expect_rect(l.timing, 0.0f, 503.2f, 480.0f, 680.8f);
  expect_rect(l.detector, 490.0f, 503.2f, 1000.0f, 680.8f);
  expect_rect(l.footer, 0.0f, 695.6f, 1000.0f, 740.0f);
  // An offset area moves every section with it.
  const GatePanelLayout m = gate_panel_layout(gui::Rect::from_ltrb(20.0f, 100.0f, 220.0f, 200.0f));
  expect_rect(m.detector, 118.0f, 168.0f, 220.0f, 192.0f);
}

TEST(GatePanelLayout, KnobsKeepTheirDiameterWhereTheRowFits) {
  struct Case {
    float nominal;
    int count;
    float width;
    float expected;
  };
  const Case cases[] = {
      {160.0f, 2, 400.0f, 160.0f},                             // fits
      {160.0f, 2, 328.0f, 160.0f},                             // exactly
      {160.0f, 2, 258.0f, 125.0f},                             // as large as fits
      {64.0f, 3, 100.0f, 52.0f},                               // never below the knob's own smallest width
      {120.0f, 0, 10.0f, 120.0f},  {40.0f, 1, 400.0f, 52.0f},  // a nominal size below the smallest
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(fitted_knob_diameter(c.nominal, c.count, c.width, 8.0f), c.expected);
}

class GateEditor : public ::testing::Test {
 protected:
  void open(float width, float height) {
    host_ = std::make_unique<testing::OfflineHost>(plugin::product_description());
    gate().gate_params()->editor_state->set_size(
        {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
    ASSERT_TRUE(host_->activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_->instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  void SetUp() override { open(1600.0f, 900.0f); }
  GatePlugin& gate() { return host_->plugin_as<GatePlugin>(); }
  gui::Context& ctx() { return harness_->context(); }
  std::optional<gui::Rect> text_rect(std::string_view text) {
    const auto r = harness_->text_record(text);
    if (!r) return std::nullopt;
    return r->rect;
  }
  // The area's height, from where the section titles are: A's and C's titles sit 24 px
  // below their cards' tops, and C's card starts 0.68 of the height below A's.
  float area_height() {
    const auto a = text_rect(kShapeTitle);
    const auto c = text_rect(kTimingTitle);
    EXPECT_TRUE(a && c);
    if (!a || !c) return 0.0f;
    return (c->center().y - a->center().y) / 0.68f;
  }

  std::unique_ptr<testing::OfflineHost> host_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(GateEditor, DrawsItsFourSectionsAndTheFooter) {
  for (std::string_view text :
       {kShapeTitle, kTimingTitle, kDetectorTitle, std::string_view("LIVE AUDIO / ADDED & REMOVED"),
        std::string_view("OUTPUT"), kDetectorNote})
    EXPECT_TRUE(harness_->text_record(text) || harness_->find_drawn_text(text)) << text;
  // Every knob's name; the timing knobs' section is too low for dials wide enough for their
  // longest names, which end in an ellipsis there (the name's hover text is whole).
  for (std::string_view name : {"Threshold dBFS", "Maximum attenuation dB", "Expansion ratio", "Output dB", "Hold ms"})
    EXPECT_FALSE(harness_->find_text(name).empty()) << name;
  for (std::string_view name : {"Open attack", "Close relea"}) EXPECT_FALSE(harness_->find_text(name).empty()) << name;
  // The untitled signal section starts its content 16 px below its top (its top is A's).
  const auto a = text_rect(kShapeTitle);
  const auto heading = harness_->find_drawn_text("LIVE AUDIO");
  ASSERT_TRUE(a && heading);
  const float top = a->center().y - 24.0f;
  EXPECT_GE(heading->rect.top(), top + 16.0f - 0.5f);
  EXPECT_LT(heading->rect.top(), top + 30.0f);
}

// The panel runs in the reference editor's vertical scroll area, whose content may grow
// without bound: the area takes its full 740 px in a tall window and in a short one alike (the
// short window scrolls to the rest), never more.
TEST_F(GateEditor, TheAreaIs740HighInTallAndShortWindows) {
  struct Case {
    float width, height;
    float expected;
  };
  for (const Case& c : {Case{1600.0f, 1400.0f, 740.0f}, Case{1600.0f, 900.0f, 740.0f}, Case{1200.0f, 700.0f, 740.0f},
                        Case{1600.0f, 120.0f, 740.0f}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    open(c.width, c.height);
    EXPECT_NEAR(area_height(), c.expected, 0.5f);
  }
}

TEST_F(GateEditor, TheFirstFrameSendsTheNavigationKeysAndLaterOnesOnlyChanges) {
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
}

TEST_F(GateEditor, TheDetailWindowShowsTheFourDetectorLanes) {
  EXPECT_FALSE(ctx().memory().get_or<bool>(signal_detail_open_id(), false));
  const auto button = harness_->text_center("Signal detail");
  ASSERT_TRUE(button);
  harness_->click(*button);
  harness_->run_frames(2);
  EXPECT_TRUE(ctx().memory().get_or<bool>(signal_detail_open_id(), false));
  for (std::string_view label : kDetectorLaneLabels) EXPECT_TRUE(harness_->find_drawn_text(label)) << label;
  EXPECT_FALSE(harness_->find_drawn_text("Aligned input L \u00b7")) << "no fifth lane";
}

// The knob's and the guides' gestures on `threshold`: exactly one begin and one end, sets
// between them, nothing on any other parameter.
void expect_one_threshold_gesture(const RecordingGuiContext& r) {
  std::string why;
  EXPECT_TRUE(r.gestures_well_formed(&why)) << why;
  const auto& events = r.events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), RecordingGuiContext::begin("threshold"));
  EXPECT_EQ(events.back(), RecordingGuiContext::end("threshold"));
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, Kind::Set) << i;
    EXPECT_EQ(events[i].id, "threshold") << i;
  }
}

TEST_F(GateEditor, TheKnobAndTheAmberGuidesEditTheSameThreshold) {
  // The knob: a drag up from the dial's centre.
  const auto name = harness_->text_record("Threshold dBFS");
  ASSERT_TRUE(name);
  const gui::Vec2 dial{name->rect.center().x, name->rect.top() - 80.0f};
  harness_->recorder()->clear();
  harness_->drag(dial, dial + gui::Vec2{0.0f, -60.0f}, 4);
  harness_->run_frame();
  expect_one_threshold_gesture(*harness_->recorder());
  const float after_knob = gate().gate_params()->threshold.value();
  EXPECT_GT(after_knob, -40.0f);

  // The guides: the upper line of the first lane plot, dragged towards the centre.
  const auto caption = harness_->find_text("Drag threshold");
  ASSERT_FALSE(caption.empty());
  const float level = std::pow(10.0f, after_knob / 20.0f);
  std::optional<gui::Rect> well;
  for (const gui::PaintRecord& r : harness_->paint_log())
    if (r.kind == gui::PaintRecord::Kind::Rect && r.fill == core::palette::kWellFill) {
      well = r.rect;
      break;
    }
  ASSERT_TRUE(well);
  const float upper = well->center().y - 0.45f * well->height() * level;
  harness_->recorder()->clear();
  harness_->drag({well->center().x, upper}, {well->center().x, upper + 0.25f * (well->center().y - upper)}, 4);
  harness_->run_frame();
  expect_one_threshold_gesture(*harness_->recorder());
  const float after_guide = gate().gate_params()->threshold.value();
  EXPECT_LT(after_guide, after_knob);
  // Both show the new value on the next frame.
  harness_->run_frame();
  char text[64];
  std::snprintf(text, sizeof text, "Drag threshold \u00b7 %.1f dBFS", static_cast<double>(after_guide));
  EXPECT_FALSE(harness_->find_text(text).empty()) << text;
}

TEST_F(GateEditor, TheDetectorNoteSaysTheDetectorFollowsTheMainInputWithoutASidechain) {
  const auto note = harness_->text_record(kDetectorNote);
  ASSERT_TRUE(note);
  harness_->move_to(note->rect.center());
  harness_->run_frames(40);  // past the hover delay
  EXPECT_TRUE(harness_->find_drawn_text("without one the detector follows the main input"));
  EXPECT_FALSE(harness_->find_drawn_text("stays silent"));
}

}  // namespace
}  // namespace brimholt::gate
