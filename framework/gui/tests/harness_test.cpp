// The recording GUI context over a bare parameter set, as widget tests use it.
#include "framework/testing/recording_gui_context.h"

#include <gtest/gtest.h>

#include "framework/gui/ui.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::testing {
namespace {

class TwoParams : public plugin::Params {
 public:
  plugin::BoolParam delta{"Delta", false};
  plugin::FloatParam output{"Output", 0.0f, plugin::FloatRange::linear(-24.0f, 24.0f)};
  std::vector<plugin::ParamEntry> param_map() override { return {{"delta", &delta, ""}, {"output", &output, ""}}; }
};

TEST(RecordingGuiContext, OverBareParametersRecordsAndAppliesLikeTheWrappers) {
  TwoParams params;
  RecordingGuiContext rec(params);
  const plugin::ParamSetter setter(rec);
  GuiHarness h([&](gui::Ui& ui) {
    if (ui.button("Delta").clicked()) {
      setter.begin_set_parameter(params.delta);
      setter.set_parameter_normalized(params.delta, params.delta.value() ? 0.0f : 1.0f);
      setter.end_set_parameter(params.delta);
    }
  });
  h.run_frames(2);
  h.click(*h.text_center("Delta"));
  EXPECT_EQ(rec.events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("delta"),
                                                                   RecordingGuiContext::set("delta", 1.0f),
                                                                   RecordingGuiContext::end("delta")}));
  EXPECT_TRUE(params.delta.value()) << "a set writes the parameter at once";

  plugin::PluginState state = rec.get_state();
  EXPECT_EQ(std::get<bool>(state.params.at("delta")), true);
  state.params["output"] = 6.0f;
  rec.set_state(state);
  EXPECT_FLOAT_EQ(params.output.value(), 6.0f);
  EXPECT_EQ(rec.events().back().kind, RecordingGuiContext::Event::Kind::SetState);
}

TEST(RecordingGuiContext, ReportsMalformedGestures) {
  TwoParams params;
  RecordingGuiContext rec(params);
  rec.set_parameter_normalized(params.output, 0.5f);
  std::string why;
  EXPECT_FALSE(rec.gestures_well_formed(&why));
  EXPECT_NE(why.find("outside a gesture"), std::string::npos);
  rec.clear();
  rec.begin_set_parameter(params.output);
  EXPECT_FALSE(rec.gestures_well_formed(&why));
  EXPECT_NE(why.find("never ended"), std::string::npos);
}

}  // namespace
}  // namespace brimholt::testing
