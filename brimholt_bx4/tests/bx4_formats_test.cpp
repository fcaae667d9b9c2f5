// The bus compressor as hosts run it, one table through the offline host, the built .clap and
// the built VST3 bundle: identity, ports, the kit's rows (neutral, latency, bypass fade, an
// impossible rate, a mono buffer) and a loud sidechain compressing the main signal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::bx4 {
namespace {

namespace kit = testing::kit;
using kit::Format;

const kit::ExpectedIdentity kIdentity{
    .name = "BX-4",
    .params = 11,
    .clap_id = "audio.brimholt.bx4",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBxBB4usComp00",  // "BrimBx4BusComp00" in COM GUID order
    .vst3_subcategories = "Fx|Dynamics",
    .values = {{"ratio", 4.0}, {"release", 100.0}, {"sidechain_mix", 1.0}},
};

const kit::ExpectedPorts kPorts{.main_name = "Main Input", .aux_channels = 2, .aux_name = "Sidechain"};

// 0.9 of full scale on the main input; with the sidechain on, a loud tone on the aux input
// pulls the gain down, a silent one leaves the main signal as it came.
void loud_sidechain_compresses(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 4800));
  d.set({{"threshold", -20.0}, {"sidechain_active", 1.0}});
  auto level_with = [&](double aux_amplitude) {
    d.reset();
    kit::Block b(testing::sine(2, 4800, 440.0, 48000.0, 0.1));
    b.aux.push_back(testing::sine(2, 4800, 200.0, 48000.0, aux_amplitude));
    EXPECT_TRUE(d.process(b));
    double peak = 0.0;
    for (std::size_t i = 2400; i < 4800; ++i) peak = std::max(peak, std::fabs(static_cast<double>(b.main[0][i])));
    return peak;
  };
  EXPECT_NEAR(level_with(0.0), 0.1, 1e-3);
  EXPECT_LT(level_with(0.9), 0.05);
}

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::transparent_when_neutral({{"threshold", 20.0}}),
    kit::latency_reported(0),
    kit::bypass_crossfade({{"threshold", -20.0}, {"makeup", 6.0}}, 230, 240),
    kit::impossible_rate_refused(),
    kit::mono_buffer_untouched({{"threshold", -20.0}, {"makeup", 12.0}}),
    {"LoudSidechainCompresses", loud_sidechain_compresses},
    kit::clap_ports_declared(kPorts),
    kit::vst3_buses_declared(kPorts),
};

BRIMHOLT_PRODUCT_SCENARIOS(Bx4Formats, kScenarios);

}  // namespace
}  // namespace brimholt::bx4
