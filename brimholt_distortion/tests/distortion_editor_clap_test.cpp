// The distortion end to end: OVERDRIVE and Aggressive are picked with the editor's tabs
// (driven headless over an instance of the plug-in in this process), the gestures reach the
// built .clap as the parameter events a host sends on the editor's behalf, and a 200 Hz sine
// through the .clap comes out as it does through the instance behind the editor, whose
// harmonics view, clip-transfer view and tabs then show the series and the chosen values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_distortion/src/lib/distortion_plugin.h"
#include "brimholt_distortion/src/ui/harmonics/harmonics_panel.h"
#include "brimholt_distortion/src/ui/mod/distortion_panel.h"
#include "brimholt_distortion/src/ui/mod/editor_frame_hook.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/tests/gesture_events.h"
#include "framework/plugin/params.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::distortion {
namespace {

using clap::testing::InputEvents;
using clap::testing::PluginModule;
using clap::testing::TestHost;
using clap::testing::TestPlugin;
using testing::RecordingGuiContext;

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 512;

HarmonicsClock::time_point g_now{};
HarmonicsClock::time_point fake_now() { return g_now; }

testing::Channels sine_200(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = 0.5 * std::sin(2.0 * std::numbers::pi * 200.0 * static_cast<double>(i) / 48000.0);
    in[0][i] = in[1][i] = static_cast<float>(s);
  }
  return in;
}

class DistortionEditorThroughClap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
    clap_ = std::make_unique<TestPlugin>(*module_, clap_host_);
    ASSERT_TRUE(clap_->ok());
    ASSERT_TRUE(clap_->activate(kRate, 1, kBlock));
    ASSERT_TRUE(host_.activate(kRate, kBlock));
    state_ = std::make_unique<DistortionEditorState>(DistortionEditorState{plugin().shared(), {}});
    state_->view.harmonics.now = &fake_now;
    recorder_ = std::make_unique<RecordingGuiContext>(host_.instance());
    setter_ = std::make_unique<plugin::ParamSetter>(*recorder_);
    harness_ = std::make_unique<testing::GuiHarness>([this](gui::Ui& ui) { editor_frame_hook(ui, *setter_, *state_); },
                                                     [](gui::Context& ctx) { core::install_theme(ctx, kProductId); });
    harness_->run_frames(2);
  }
  void TearDown() override {
    harness_.reset();
    clap_.reset();
    module_.reset();
  }

  DistortionPlugin& plugin() { return host_.plugin_as<DistortionPlugin>(); }
  void click(gui::Vec2 at) {
    harness_->click(at);
    harness_->run_frames(20);
  }
  std::optional<gui::Vec2> drawn(std::string_view text) {
    if (const auto at = harness_->text_center(text)) return at;
    for (const auto& t : harness_->drawn_texts())
      if (t.text == text) return t.rect.center();
    return std::nullopt;
  }
  // Hands every recorded gesture's values to the .clap, in order.
  void forward_gestures() {
    ASSERT_TRUE(recorder_->gestures_well_formed());
    const InputEvents events = clap::testing::gesture_events(*recorder_, host_);
    recorder_->clear();
    clap_->flush(events);
  }
  // Whether a selector tab is drawn selected (accent fill at 30 %) over `at`.
  bool tab_selected(gui::Vec2 at) {
    const gui::Color32 fill = core::product_info(kProductId).primary.scaled(0.3f);
    for (const gui::PaintRecord& r : harness_->find_shapes(gui::PaintRecord::Kind::Rect, fill))
      if (r.rect.contains(at)) return true;
    return false;
  }

  std::unique_ptr<PluginModule> module_;
  TestHost clap_host_;
  std::unique_ptr<TestPlugin> clap_;
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<DistortionEditorState> state_;
  std::unique_ptr<RecordingGuiContext> recorder_;
  std::unique_ptr<plugin::ParamSetter> setter_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(DistortionEditorThroughClap, TabsPickTheModelAndCharacterTheClapPlaysAndTheViewsShow) {
  const auto extra = core::read_header_extra_rect(harness_->context());
  ASSERT_TRUE(extra);
  const gui::Vec2 overdrive = model_tab_rects(*extra)[2].center();
  click(overdrive);
  const auto aggressive = drawn("Aggressive");
  ASSERT_TRUE(aggressive);
  click(*aggressive);
  EXPECT_EQ(plugin().distortion_params()->model.value(), 2);
  EXPECT_EQ(plugin().distortion_params()->character.value(), 2);

  forward_gestures();
  for (const char* id : {"model", "character"}) {
    const auto v = clap_->value(plugin::host_param_id(id));
    ASSERT_TRUE(v) << id;
    EXPECT_EQ(*v, 2.0) << id;
  }

  // The same sine through the .clap and through the editor's instance: the same audio.
  const testing::Channels in = sine_200(24000);
  const clap::testing::Render through_clap = clap::testing::render(*clap_, {in}, kBlock);
  const testing::RenderResult here = host_.render(in, kBlock);
  ASSERT_EQ(through_clap.outputs[0].size(), 2u);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < in[c].size(); i += 7)
      ASSERT_NEAR(through_clap.outputs[0][c][i], here.output[c][i], 1e-6f) << "channel " << c << " frame " << i;

  g_now += HarmonicsCache::kInterval;
  harness_->run_frame();
  EXPECT_FALSE(harness_->find_drawn_text(kNoPeriodicInput));
  const HarmonicsReport& report = state_->view.harmonics.report;
  ASSERT_TRUE(report);
  EXPECT_NEAR(report->f0_hz, 200.0f, 0.2f);
  EXPECT_FLOAT_EQ(*report->levels_db[0], 0.0f);
  // Overdrive's tanh (after its 1100 Hz high-pass, which takes most of 200 Hz away) adds a
  // measurable series; all ten lie below 0.49 fs.
  for (std::size_t k = 1; k < kHarmonicCount; ++k) ASSERT_TRUE(report->levels_db[k]) << k + 1;
  EXPECT_GT(*report->levels_db[2], -70.0f);

  // The clip view draws Overdrive's tanh (the same for every character), the tabs the choice.
  const CharacterConstants& aggressive_k = character_constants(DistortionCharacter::Aggressive);
  bool curve = false;
  for (const gui::PaintRecord& r : harness_->find_shapes(gui::PaintRecord::Kind::Path)) {
    if (r.points.size() != kTransferCurvePoints || r.stroke.width != 1.7f) continue;
    const gui::Rect plot = r.clip;
    const auto expected = transfer_curve_points(plot, 2, aggressive_k);
    const float mid = (plot.top() + plot.bottom()) / 2.0f;
    EXPECT_NEAR(mid - r.points[96].y, (plot.height()) * (std::tanh(2.0f) / 1.5f) * 0.42f, 0.01f);
    EXPECT_NEAR(r.points[96].y, expected[96].y, 0.01f);
    curve = true;
  }
  EXPECT_TRUE(curve);
  EXPECT_TRUE(tab_selected(overdrive));
  EXPECT_TRUE(tab_selected(*drawn("Aggressive")));
  EXPECT_FALSE(tab_selected(*drawn("Warm")));
}

}  // namespace
}  // namespace brimholt::distortion
