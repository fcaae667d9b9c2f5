// The optical leveller as hosts run it, one table through the offline host, the built .clap
// and the built VST3 bundle: identity, ports, the kit's rows (latency, bypass fade, an
// impossible rate, a mono buffer) and a loud sidechain levelling a quiet main signal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brimholt_op6/src/lib/op6_plugin.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::op6 {
namespace {

namespace kit = testing::kit;
using kit::Format;

const kit::ExpectedIdentity kIdentity{
    .name = "OP-6",
    .params = 7,
    .clap_id = "audio.brimholt.op6",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBpOC6ompressr",  // "BrimOp6Compressr" in COM GUID order
    .vst3_subcategories = "Fx|Dynamics",
    .values = {{"makeup_gain", 10.0}, {"peak_reduction", 0.0}},
};

const kit::ExpectedPorts kPorts{.main_name = "Main Input", .aux_channels = 2, .aux_name = "Sidechain"};

// A quiet main signal with the external detector on: a loud aux tone pulls the gain down, a
// silent one leaves the main signal at its makeup (0 dB here).
void loud_sidechain_levels(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 4800));
  d.set({{"peak_reduction", 1.0}, {"makeup_gain", 0.0}, {"external_detector", 1.0}});
  auto level_with = [&](double aux_amplitude) {
    d.reset();
    kit::Block b(testing::sine(2, 4800, 440.0, 48000.0, 0.01));
    b.aux.push_back(testing::sine(2, 4800, 200.0, 48000.0, aux_amplitude));
    EXPECT_TRUE(d.process(b));
    double peak = 0.0;
    for (std::size_t i = 2400; i < 4800; ++i) peak = std::max(peak, std::fabs(static_cast<double>(b.main[0][i])));
    return peak;
  };
  EXPECT_NEAR(level_with(0.0), 0.01, 1e-4);
  EXPECT_LT(level_with(0.9), 0.002);
}

// The kit's neutral row needs a transparent product; at 0 dB of makeup and no drive the
// optical leveller is one (a fresh instance is not: it adds 10 dB).
const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::transparent_when_neutral({{"makeup_gain", 0.0}}),
    kit::latency_reported(0),
    kit::bypass_crossfade({{"peak_reduction", 0.5}}, 230, 240),
    kit::impossible_rate_refused(3'000'000.0, false),
    kit::mono_buffer_untouched({{"peak_reduction", 1.0}, {"makeup_gain", 12.0}}),
    {"LoudSidechainLevels", loud_sidechain_levels},
    kit::clap_ports_declared(kPorts),
    kit::vst3_buses_declared(kPorts),
};

BRIMHOLT_PRODUCT_SCENARIOS(Op6Formats, kScenarios);

}  // namespace
}  // namespace brimholt::op6
