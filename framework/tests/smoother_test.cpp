#include "framework/plugin/smoother.h"

#include <gtest/gtest.h>

#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::plugin {
namespace {

TEST(Smoother, LandsExactlyAfterRoundedStepCount) {
  for (float rate : {44100.0f, 48000.0f}) {
    Smoother s = Smoother::linear(20.0f);
    s.snap(0.0f);
    s.set_target(rate, 0.3f);
    const std::uint32_t steps = rate == 44100.0f ? 882u : 960u;
    EXPECT_EQ(s.steps_left(), steps);
    float v = 0.0f;
    for (std::uint32_t i = 0; i + 1 < steps; ++i) {
      v = s.next();
      EXPECT_LT(v, 0.3f + 1e-6f);
    }
    EXPECT_NE(v, 0.3f);
    EXPECT_EQ(s.next(), 0.3f);
    EXPECT_EQ(s.next(), 0.3f);  // no steps left: the target
  }
}

TEST(Smoother, AtLeastOneStepAndNoneStyleJumps) {
  Smoother s = Smoother::linear(0.001f);
  s.snap(1.0f);
  s.set_target(48000.0f, 2.0f);
  EXPECT_EQ(s.steps_left(), 1u);
  EXPECT_EQ(s.next(), 2.0f);
  Smoother n;
  n.set_target(48000.0f, 5.0f);
  EXPECT_EQ(n.next(), 5.0f);
}

TEST(Smoother, InitializeAndResetSnapToTheTarget) {
  testing::OfflineHost host(product_description());
  auto& p = host.plugin_as<test_product::TestGainPlugin>().test_params();
  host.set_param("gain", 12.0f);
  ASSERT_TRUE(host.activate(48000.0f, 512));
  EXPECT_EQ(p.gain.smoothed.current(), 12.0f);
  EXPECT_FALSE(p.gain.smoothed.is_smoothing());
  // A change during processing ramps; reset snaps it.
  auto buf = testing::silence(2, 16);
  std::vector<ParamChange> change{{0, 0, 0.0f, true}};
  host.process(buf, 16, change);
  EXPECT_TRUE(p.gain.smoothed.is_smoothing());
  host.reset();
  EXPECT_EQ(p.gain.smoothed.current(), 0.0f);
  EXPECT_FALSE(p.gain.smoothed.is_smoothing());
}

}  // namespace
}  // namespace brimholt::plugin
