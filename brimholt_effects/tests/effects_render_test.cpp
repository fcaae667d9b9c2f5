// Renders the effects widgets (the signal-detail view with its detector window open and a
// display threshold, and an envelope node editor) in a product's editor frame under a private
// X server and keeps the PNG in the build folder for review.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/tests/editor_render_support.h"
#include "brimholt_effects/src/lib/envelope_node_editor.h"
#include "brimholt_effects/src/lib/signal_detail_window.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::effects {
namespace {

class DemoParams : public plugin::Params {
 public:
  plugin::FloatParam threshold{"Threshold", -9.0f, plugin::FloatRange::linear(-60.0f, 0.0f)};
  plugin::FloatParam n0{"Level 0", 0.0f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam n1{"Level 1", 1.0f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam n2{"Level 2", 0.6f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam n3{"Level 3", 0.45f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam n4{"Level 4", 0.0f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam t1{"Time 1", 0.05f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam t2{"Time 2", 0.3f, plugin::FloatRange::linear(0.0f, 1.0f)};
  plugin::FloatParam t3{"Time 3", 0.7f, plugin::FloatRange::linear(0.0f, 1.0f)};
  std::vector<plugin::ParamEntry> param_map() override {
    return {{"threshold", &threshold, ""},
            {"n0", &n0, ""},
            {"n1", &n1, ""},
            {"n2", &n2, ""},
            {"n3", &n3, ""},
            {"n4", &n4, ""},
            {"t1", &t1, ""},
            {"t2", &t2, ""},
            {"t3", &t3, ""}};
  }
};

TEST(EffectsRender, SignalDetailViewAndEnvelopeEditor) {
  DemoParams params;
  testing::RecordingGuiContext recorder(params);
  const plugin::ParamSetter setter(recorder);
  auto lanes = std::make_shared<SignalLanes>();
  // A gated, decaying tone: the output is the input above the threshold and attenuated below.
  for (int i = 0; i < 2048; ++i) {
    const float t = static_cast<float>(i) / 2048.0f;
    const float env = std::exp(-3.0f * t);
    const float in = 0.9f * env * std::sin(2.0f * std::numbers::pi_v<float> * 11.0f * t);
    const float gain = env > 0.4f ? 1.0f : 0.3f;
    lanes->push_audio({in, 0.7f * in}, {gain * in, gain * 0.7f * in});
    lanes->push_detectors({env, gain, 0.5f * env, -env, 0.0f, 0.0f});
  }
  const std::vector<std::string_view> labels{"Detector level", "Gain", "Envelope", "Inverted"};
  const EnvelopeParams envelope{{&params.n0, &params.n1, &params.n2, &params.n3, &params.n4},
                                {&params.t1, &params.t2, &params.t3}};

  const plugin::BoolParam bypass{"Bypass", false};
  const window::testing::PngImage image = core::test::render_product_editor(
      "kick", setter, bypass,
      [&](gui::Ui& ui, const core::ProductInfo&, std::string_view, const plugin::ParamSetter& content_setter,
          const plugin::BoolParam&) {
        // Open the detector window from the first frame.
        ui.memory().insert<bool>(ui.id().with("signal-detail-window"), true);
        signal_detail_window(*lanes, ui, labels, &params.threshold, content_setter, 420.0f);
        ui.add_space(12.0f);
        envelope_node_editor(ui, content_setter, envelope, false, 250.0f, 180.0f);
      },
      "signal-detail-view.png");
  ASSERT_EQ(image.width, 1600);
  // Lane, threshold and node colours all reach the screen.
  const struct {
    const char* what;
    std::array<int, 3> rgb;
  } colours[] = {
      {"difference lanes", {0xfb, 0x92, 0x70}},
      {"threshold lines and captions", {0xf2, 0xc7, 0x6f}},
      {"detector lane 1 and the nodes", {0x95, 0x4d, 0xff}},
      {"aligned input lanes", {0x90, 0xa3, 0xb8}},
  };
  for (const auto& c : colours) {
    int count = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.near(x, y, c.rgb, 10)) ++count;
    EXPECT_GT(count, 200) << c.what;
  }
}

}  // namespace
}  // namespace brimholt::effects
