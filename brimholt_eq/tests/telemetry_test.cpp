// Response telemetry and the applied dynamic offsets as the editor reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "brimholt_eq/src/dsp/biquad/band_response.h"
#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/lib/eq_engine.h"
#include "framework/plugin/params.h"

namespace brimholt::eq {
namespace {

TEST(ResponseTelemetry, StartsAllZeroAndFlat) {
  const ResponseTelemetry t;
  const auto s = t.read();
  ASSERT_TRUE(s);
  EXPECT_EQ(t.sequence(), 0u);
  for (const BandTelemetry& b : s->bands) {
    EXPECT_EQ(b.sections, 0u);
    EXPECT_EQ(b.coefficients.b0, 0.0);
  }
  EXPECT_EQ(s->output_gain_db, 0.0f);
  EXPECT_EQ(s->response_db(1000.0, 48000.0), 0.0);
}

struct Published {
  EqParams params;
  plugin::ParamMap map{params};
  EqEngine engine{48000.0f};
  ResponseTelemetry telemetry;

  void set(const std::string& id, float plain) {
    map.entry(*map.index_of_id(id)).param->set_plain_value(plain);
    map.snap_smoothers();
  }
  void run(std::uint32_t frames) {
    std::vector<float> l(frames, 0.1f), r(frames, -0.1f);
    const BlockControls c{static_cast<std::uint64_t>(params.active_bands_count.value()), false, false};
    engine.process(params, c, l.data(), r.data(), l.data(), r.data(), frames);
    engine.publish_telemetry(telemetry);
  }
};

TEST(ResponseTelemetry, PublishesSectionCountsOfProcessingBandsOnly) {
  Published p;
  p.set("active_bands_count", 4);
  for (int n : {1, 2, 3, 5, 8}) p.set("b" + std::to_string(n) + "_enable", 1);
  p.set("b2_enable", 0);
  p.set("b1_slope", 2);  // 48 dB/oct low cut
  p.set("b3_slope", 2);  // a bell ignores the slope
  p.set("b8_slope", 1);  // beyond the count
  const std::uint64_t before = p.telemetry.sequence();
  p.run(64);
  EXPECT_EQ(p.telemetry.sequence(), before + 2);
  const auto s = p.telemetry.read();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bands[0].sections, 4u);
  EXPECT_EQ(s->bands[1].sections, 0u);  // off
  EXPECT_EQ(s->bands[2].sections, 1u);
  EXPECT_EQ(s->bands[3].sections, 0u);  // not enabled
  EXPECT_EQ(s->bands[4].sections, 0u);  // beyond the active count
  EXPECT_EQ(s->bands[7].sections, 0u);
  EXPECT_EQ(s->bands[0].coefficients, p.engine.bank().band_coefficients(0));
}

TEST(ResponseTelemetry, CurveFromTelemetryEqualsTheStaticResponse) {
  Published p;
  p.set("active_bands_count", 12);
  for (int n = 1; n <= 12; ++n) {
    const std::string b = "b" + std::to_string(n) + "_";
    p.set(b + "enable", 1);
    p.set(b + "gain", static_cast<float>((n % 5) - 2) * 2.5f);
  }
  p.set("b1_slope", 1);
  p.set("b8_slope", 2);
  p.set("output", -3.5f);
  p.run(480);
  const auto s = p.telemetry.read();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->output_gain_db, -3.5f);
  for (double f = 20.0; f < 20000.0; f *= 1.25) {
    double drawn = static_cast<double>(p.params.output.value());
    for (std::size_t b = 0; b < 12; ++b)
      drawn += static_cast<double>(band_response_db(band_snapshot(p.params.bands[b], static_cast<std::int32_t>(b)),
                                                    static_cast<float>(f), 48000.0f, 0.0f));
    EXPECT_NEAR(s->response_db(f, 48000.0), drawn, 0.01) << f;
  }
}

TEST(AppliedDynamicOffsets, StoresAndClears) {
  AppliedDynamicOffsets o;
  std::array<float, 12> v{};
  for (std::size_t i = 0; i < 12; ++i) v[i] = -0.5f * static_cast<float>(i);
  o.store_all(v);
  EXPECT_EQ(o.load_all(), v);
  o.clear();
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(o.load(i), 0.0f);
}

}  // namespace
}  // namespace brimholt::eq
