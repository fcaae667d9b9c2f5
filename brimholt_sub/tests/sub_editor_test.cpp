// The sub product's editor driven headless: the section layout, the area's height limits, the
// narrow editor's knob row, the spectrum plot's floor, the Sub signal window and its lanes, the
// delta toggle's hover text, the host keyboard policy, and the spectrum of what the plug-in
// captured.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_sub/src/lib/sub_editor.h"
#include "brimholt_sub/src/lib/sub_plugin.h"
#include "brimholt_sub/tests/sub_scenarios.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::sub {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using scenarios::Channels;

// Compared as part of a whole policy in the keyboard test, so a key the editor starts or stops
// claiming has to change here too.
const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};
// Plots are picked out of the paint log by this exact fill. If the editor's well colour changes,
// the tests find no well and stop at their ASSERT_TRUE.
constexpr gui::Color32 kPlotWellFill = gui::Color32::from_rgb(12, 14, 17);

// The float comparison allows a few units in the last place, since the edges come from products
// such as 0.31 * 1000.
void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_FLOAT_EQ(r.left(), l);
  EXPECT_FLOAT_EQ(r.top(), t);
  EXPECT_FLOAT_EQ(r.right(), right);
  EXPECT_FLOAT_EQ(r.bottom(), b);
}

TEST(SubPanelLayout, SectionsAreFractionsOfTheArea) {
  // With the origin at zero the fractions read off directly. Across, 310, 320, 450 and 460 are
  // 0.31, 0.32, 0.45 and 0.46 of 1000; down, 320, 330, 460 and 470 are 0.64, 0.66, 0.92 and 0.94
  // of 500.
  const SubPanelLayout l = sub_panel_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1000.0f, 500.0f));
  expect_rect(l.extract, 0.0f, 0.0f, 310.0f, 320.0f);
  expect_rect(l.spectrum, 320.0f, 0.0f, 1000.0f, 320.0f);
  expect_rect(l.blend, 0.0f, 330.0f, 450.0f, 460.0f);
  expect_rect(l.monitor, 460.0f, 330.0f, 1000.0f, 460.0f);
  expect_rect(l.footer, 0.0f, 470.0f, 1000.0f, 500.0f);
  // An area away from the origin shows that the offset is added: left is 20 + 0.46 * 200 = 112,
  // top 100 + 0.66 * 100 = 166, bottom 100 + 0.92 * 100 = 192.
  const SubPanelLayout m = sub_panel_layout(gui::Rect::from_ltrb(20.0f, 100.0f, 220.0f, 200.0f));
  expect_rect(m.monitor, 112.0f, 166.0f, 220.0f, 192.0f);
}

// The panel alone in a box of the given size (not the editor's scroll area), over a plug-in's
// records, with a recording setter.
struct PanelRig {
  PanelRig(float width, float height) : box_width(width), box_height(height) {}

  // Members are initialised in declaration order: the recorder and the handles are built from the
  // plug-in, and the setter from the recorder, so plugin has to stay first.
  SubPlugin plugin;
  testing::RecordingGuiContext recorder{plugin.params()};
  plugin::ParamSetter setter{recorder};
  SubEditorHandles handles{plugin.sub_params(), plugin.readout(), plugin.spectrum(), plugin.lanes()};
  float box_width;
  float box_height;
  testing::GuiHarness h{[this](gui::Ui& ui) {
                          // Only the corner comes from the harness; the size is the test's own.
                          // The clip rectangle set below cuts drawing at the box's edges.
                          const gui::Rect box = gui::Rect::from_min_size(ui.max_rect().min, {box_width, box_height});
                          gui::Ui child = ui.child_ui(box, gui::Layout::top_down(gui::Align::Min), "box");
                          child.set_clip_rect(box);
                          sub_panel(child, core::product_info("sub"), setter, handles);
                        },
                        [](gui::Context& ctx) { core::install_theme(ctx, "sub"); }};

  // The area's height from where the titles are: sections 1 and 3 put theirs 24 px below
  // their tops, and section 3 starts 0.66 of the height below section 1.
  float area_height() {
    const auto a = h.text_record(kExtractTitle);
    const auto c = h.text_record(kBlendTitle);
    // A missing title fails here and yields 0, which fails the callers' checks too, instead of
    // reading an empty optional.
    EXPECT_TRUE(a && c);
    if (!a || !c) return 0.0f;
    // The titles' equal depth cancels out in the difference: centres 488.4 px apart give 488.4 /
    // 0.66 = 740.
    return (c->rect.center().y - a->rect.center().y) / 0.66f;
  }
};

TEST(SubPanel, TheAreaIsAtMost740AndAtLeast100High) {
  struct Case {
    float width, height, expected;
  };
  // The header and its readout take the top of the box; the area gets what is left.
  for (const Case& c : {Case{1500.0f, 1400.0f, 740.0f}, Case{1500.0f, 60.0f, 100.0f}}) {
    SCOPED_TRACE(c.height);
    PanelRig rig(c.width, c.height);
    rig.h.run_frames(2);
    // In the 60 px box the area is still 100 high and runs past the lower edge. The height is
    // taken from where the titles are laid out, so that clipping does not disturb it.
    EXPECT_NEAR(rig.area_height(), c.expected, 0.5f);
  }
  // In between it takes the height there is.
  PanelRig rig(1500.0f, 600.0f);
  rig.h.run_frames(2);
  const float area = rig.area_height();
  // Strict bounds: above 100 the minimum is not what decides, and below 600 the header has taken
  // its share of the box.
  EXPECT_GT(area, 100.0f);
  EXPECT_LT(area, 600.0f);
}

TEST(SubPanel, ANarrowEditorCutsTheDriveKnobInsteadOfWrappingIt) {
  PanelRig rig(700.0f, 900.0f);
  rig.h.run_frames(2);
  const auto cutoff = rig.h.text_record("Extraction low-pass Hz");
  const auto drive = rig.h.text_record("Drive");
  ASSERT_TRUE(cutoff && drive);
  EXPECT_FLOAT_EQ(drive->rect.center().y, cutoff->rect.center().y) << "one row";
  // Section 1's content ends 16 px inside its right edge, at 0.31 of the width.
  const float content_right = 0.31f * 700.0f - 16.0f;
  EXPECT_GT(drive->rect.right(), content_right);
  EXPECT_LE(drive->clip.right(), content_right + 0.5f) << "drawn only up to the content edge";
}

TEST(SubPanel, TheSpectrumPlotIsAtLeast120High) {
  // The 60 and 1400 px boxes hold the area at its 100 and 740 px limits. At 100 the spectrum
  // section is only 64 px high, so the plot's minimum has to win over the section's height.
  for (float height : {60.0f, 300.0f, 1400.0f}) {
    SCOPED_TRACE(height);
    PanelRig rig(1500.0f, height);
    rig.h.run_frames(2);
    // Section 2 starts at 0.32 of the width and its content 16 px further in: 480 + 16 = 496.
    const float spectrum_left = 0.32f * 1500.0f + 16.0f;
    std::optional<gui::Rect> plot;
    // The fill alone does not say which plot a well belongs to, so the left edge, within 1 px,
    // selects this section's.
    for (const gui::PaintRecord& r : rig.h.find_shapes(gui::PaintRecord::Kind::Rect, std::nullopt))
      if (r.fill == kPlotWellFill && std::fabs(r.rect.left() - spectrum_left) < 1.0f) plot = r.rect;
    ASSERT_TRUE(plot);
    EXPECT_GE(plot->height(), 120.0f - 0.01f);
    if (height > 1000.0f) {
      // At the 740 limit the section is 0.64 * 740 = 473.6 px high, so a plot above 300 has grown
      // with it.
      EXPECT_GT(plot->height(), 300.0f) << "a tall area gives a tall plot";
    }
  }
}

// Runs the whole editor over a plug-in instance in an offline host. harness_ is declared after
// host_ and so is destroyed first, while the instance it was made for still exists. A fatal
// failure in SetUp keeps the test body from running.
class SubEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<testing::OfflineHost>(plugin::product_description());
    ASSERT_TRUE(host_->activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_->instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  SubPlugin& sub() { return host_->plugin_as<SubPlugin>(); }
  gui::Context& ctx() { return harness_->context(); }
  // An absent entry in the GUI memory counts as closed. This is checked apart from window_drawn
  // because a set flag does not prove that anything was painted.
  bool window_open() { return ctx().memory().get_or<bool>(sub_signal_window_id(), false); }
  bool window_drawn() { return harness_->find_drawn_text(kSignalWindowTitle).has_value(); }
  // The button is looked up afresh on each call. A failed ASSERT returns only from this helper, so
  // the caller's own checks still run.
  void click_window_button() {
    const auto at = harness_->text_center(kSignalWindowButton);
    ASSERT_TRUE(at);
    harness_->click(*at);
    harness_->run_frames(2);
  }
  // ImGui keeps a window's record after it closes, so the name alone could match a closed one;
  // Active limits the search to a window in use this frame. Returns null when there is none.
  const ImGuiWindow* signal_window() {
    for (ImGuiWindow* w : ctx().imgui_context()->Windows)
      if (std::string_view(w->Name).starts_with(kSignalWindowTitle) && w->Active) return w;
    return nullptr;
  }

  std::unique_ptr<testing::OfflineHost> host_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(SubEditor, DrawsItsFourSectionsTheChainAndTheFooter) {
  for (std::string_view text : {kExtractTitle, kSpectrumTitle, kBlendTitle, kMonitorTitle, kChainLabel,
                                kSignalWindowButton, std::string_view("OUTPUT")})
    EXPECT_TRUE(harness_->text_record(text) || harness_->find_drawn_text(text)) << text;
  // The small blend knobs end their longer names in an ellipsis (the name's hover text is
  // whole).
  for (std::string_view name :
       {"Extraction low-pass Hz", "Drive", "Second harmo", "Third harmonic", "Harmonic amo", "Output dB", "Delta"})
    EXPECT_FALSE(harness_->find_text(name).empty()) << name;
  EXPECT_TRUE(harness_->find_drawn_text("resolution 23.4 Hz"));
}

TEST_F(SubEditor, TheButtonOpensAndClosesTheSignalWindowAndTheCloseControlClosesIt) {
  EXPECT_FALSE(window_open()) << "a new editor starts closed";
  EXPECT_FALSE(window_drawn());
  click_window_button();
  EXPECT_TRUE(window_open());
  EXPECT_TRUE(window_drawn());
  const ImGuiWindow* w = signal_window();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 1000.0f);
  EXPECT_FLOAT_EQ(w->Size.y, 520.0f);
  click_window_button();
  EXPECT_FALSE(window_open()) << "a second click closes it";
  EXPECT_FALSE(window_drawn());

  click_window_button();
  ASSERT_TRUE(window_open());
  // Fetched again because the window was closed and reopened, and the click below needs its
  // present position and size.
  w = signal_window();
  ASSERT_NE(w, nullptr);
  harness_->click({w->Pos.x + w->Size.x - 10.0f, w->Pos.y + 8.0f});
  harness_->run_frames(2);
  EXPECT_FALSE(window_open()) << "the title bar's close control clears the flag";
  EXPECT_FALSE(window_drawn());
  click_window_button();
  // The button toggles the flag, so if the close control had hidden the window without clearing
  // it, this click would have switched it off.
  EXPECT_TRUE(window_open()) << "and the next click opens it again";
}

TEST_F(SubEditor, TheSignalWindowShowsTheFourDetectorLanesOnly) {
  // Audio comes first, eight blocks of 512, so the lanes have a signal to draw once the window
  // opens.
  host_->render(scenarios::bass_and_noise(4096, 1, 0.5f), 512);
  click_window_button();
  ASSERT_TRUE(window_drawn());
  EXPECT_TRUE(harness_->find_drawn_text("LIVE AUDIO / ADDED & REMOVED")) << "the lanes' own view in the body";
  // Its detector lanes sit in the view's own detail window.
  const auto detail = harness_->text_center("Signal detail");
  ASSERT_TRUE(detail);
  harness_->click(*detail);
  harness_->run_frames(2);
  for (std::string_view label : kDetectorLaneLabels) EXPECT_TRUE(harness_->text_record(label)) << label;
  // The detector plot is the last plot well drawn: four lanes in it, not six.
  std::optional<gui::PaintRecord> well;
  // There is no break on a match, so the last well in the log is the one kept.
  for (const gui::PaintRecord& r : harness_->paint_log())
    if (r.kind == gui::PaintRecord::Kind::Rect && r.fill == kPlotWellFill) well = r;
  ASSERT_TRUE(well);
  std::size_t lanes = 0;  // in the detector window's own layer (the windows overlap)
  // A lane is an open 1.5 px path that begins inside the well, with half a pixel allowed for a
  // start on its edge. The empty check must precede points.front().
  for (const gui::PaintRecord& r : harness_->paint_log())
    if (r.kind == gui::PaintRecord::Kind::Path && r.layer == well->layer && !r.closed && r.stroke.width == 1.5f &&
        !r.points.empty() && well->rect.expand(0.5f).contains(r.points.front()))
      ++lanes;
  EXPECT_EQ(lanes, kDetectorLaneLabels.size());
}

TEST_F(SubEditor, HoveringDeltaShowsTheToggleTipAndTheAuditionText) {
  const auto found = harness_->find_text("Delta");
  // A single match means found[0] cannot be some other text reading "Delta".
  ASSERT_EQ(found.size(), 1u);
  const gui::PaintRecord* delta = &found[0];
  harness_->move_to(delta->rect.center());
  harness_->run_frames(40);  // past the hover delay
  EXPECT_TRUE(harness_->find_drawn_text("Audition added bass and harmonics."));
  EXPECT_TRUE(harness_->find_drawn_text("Bypass returns the original."));
  EXPECT_GE(harness_->find_drawn_text("Audition added bass")->rect.top(), delta->rect.bottom())
      << "beside the toggle's own tip, in the tooltip";
}

TEST_F(SubEditor, TheKeyboardPolicyFollowsTheKeyboardState) {
  plugin::KeyboardPolicySlot& slot = harness_->policy();
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys})) << "the first frame";
  // changes() tells a steady policy from one sent again with equal contents; SetUp has already run
  // two frames, yet only one was sent.
  EXPECT_EQ(slot.changes(), 1u);
  harness_->run_frames(3);
  EXPECT_EQ(slot.changes(), 1u) << "no re-send while nothing changes";

  harness_->queue(gui::InputEvent::key_event("Shift", true, gui::Modifiers{.shift = true}));
  harness_->run_frame();
  EXPECT_EQ(slot.changes(), 1u) << "Shift alone changes nothing";
  // Shift's release and Ctrl's press arrive in the same frame and together cause one change, from
  // 1 to 2.
  harness_->queue(gui::InputEvent::key_event("Shift", false, {}));
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  EXPECT_EQ(slot.changes(), 2u);
  harness_->queue(gui::InputEvent::key_event("Control", false, {}));
  harness_->run_frame();
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys})) << "released";
  EXPECT_EQ(slot.changes(), 3u);

  // A typed value entry on a knob keeps every key, even with Ctrl held.
  const auto value = harness_->text_record("120");
  ASSERT_TRUE(value) << "the cutoff knob's value text";
  harness_->click(value->rect.center());
  harness_->run_frames(2);
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  // Counted only after the entry is open, so the sends caused by the click do not matter. Ctrl
  // gave PassAll above; an unchanged ConsumeAll shows that the entry takes precedence.
  const std::size_t sent = slot.changes();
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frames(2);
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  EXPECT_EQ(slot.changes(), sent) << "no re-send";
}

TEST_F(SubEditor, TheSpectrumShowsOnlyTheLeftInputAndTheLayerAsMixedIn) {
  auto workspace = std::make_unique<effects::HarmonicSpectrumWorkspace>();
  // Levels are computed anew from the capture on each call, so one lambda can follow every render
  // and the reset. Series 0 is the left input, series 1 the layer; a single value off -100 dB
  // makes it false.
  auto floor_only = [&](std::size_t series) {
    effects::harmonic_spectrum_levels(*sub().spectrum(), 48000.0f, *workspace);
    for (float v : workspace->levels_db[series])
      if (v != -100.0f) return false;
    return true;
  };
  EXPECT_TRUE(floor_only(0) && floor_only(1)) << "a fresh instance";

  Channels right_only = scenarios::bass_and_noise(4096, 2, 0.8f);
  // With the left silent and the right loud, series 0 would leave the floor if the right were
  // mixed into the analysis.
  std::fill(right_only[0].begin(), right_only[0].end(), 0.0f);
  host_->render(right_only, 512);
  EXPECT_TRUE(floor_only(0) && floor_only(1)) << "only the left channel is analysed";

  host_->render(scenarios::bass_and_noise(4096, 3, 0.8f), 512);
  EXPECT_FALSE(floor_only(0));
  EXPECT_FALSE(floor_only(1));

  // The input stays visible while the layer falls to the exact floor, so series 1 follows the wet
  // amount and nothing of the previous render's layer remains.
  host_->set_param("wet", 0);
  host_->render(scenarios::bass_and_noise(4096, 4, 0.8f), 512);
  EXPECT_FALSE(floor_only(0));
  EXPECT_TRUE(floor_only(1)) << "wet 0 mixes no layer in";

  host_->reset();
  EXPECT_TRUE(floor_only(0) && floor_only(1)) << "a cleared capture";
}

}  // namespace
}  // namespace brimholt::sub
