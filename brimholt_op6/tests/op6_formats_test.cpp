// The optical leveller as hosts run it, one table through the offline host, the built .clap
// and the built VST3 bundle: identity, ports, the kit's rows (latency, bypass fade, an
// impossible rate, a mono buffer) and a loud sidechain levelling a quiet main signal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brimholt_op6/src/lib/op6_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::op6 {
namespace {

namespace kit = testing::kit;
using kit::Format;

void declares_its_identity(kit::Driver& d) {
  const kit::Identity id = d.identity();
  EXPECT_EQ(id.name, "OP-6");
  EXPECT_EQ(id.vendor, "Brimholt");
  EXPECT_EQ(id.version, "0.6.1");
  EXPECT_EQ(id.params, 7u);
  if (d.format() == Format::Vst3) {
    EXPECT_EQ(id.id, "mirBpOC6ompressr");  // "BrimOp6Compressr" in COM GUID order
    EXPECT_EQ(id.categories, "Fx|Dynamics");
  } else {
    EXPECT_EQ(id.id, "audio.brimholt.op6");
    EXPECT_EQ(id.categories, "audio-effect|utility");
  }
  EXPECT_EQ(d.value("makeup_gain"), 10.0);
  EXPECT_EQ(d.value("peak_reduction"), 0.0);
}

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

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
void clap_ports(kit::Driver& d) {
  clap::testing::TestPlugin& p = *d.clap_plugin();
  const auto inputs = p.audio_port_infos(true);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(std::string(inputs[0].name), "Main Input");
  EXPECT_TRUE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
  EXPECT_EQ(inputs[1].channel_count, 2u);
  EXPECT_EQ(std::string(inputs[1].name), "Sidechain");
  EXPECT_FALSE(inputs[1].flags & CLAP_AUDIO_PORT_IS_MAIN);
  ASSERT_EQ(p.audio_port_infos(false).size(), 1u);
  EXPECT_TRUE(p.note_port_infos(true).empty());
}
#endif

#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
void vst3_buses(kit::Driver& d) {
  namespace abi = vst3::abi;
  abi::IComponent* c = d.vst3_instance()->component();
  EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kInput), 2);
  EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kOutput), 1);
  EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kInput), 0);
  abi::BusInfo side{};
  ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, 1, side), abi::kResultOk);
  EXPECT_EQ(side.bus_type, abi::kAux);
  EXPECT_EQ(side.channel_count, 2);
}
#endif

// The kit's neutral row needs a transparent product; at 0 dB of makeup and no drive the
// optical leveller is one (a fresh instance is not: it adds 10 dB).
const std::vector<kit::Scenario> kScenarios = {
    {"DeclaresItsIdentity", declares_its_identity},
    kit::transparent_when_neutral({{"makeup_gain", 0.0}}),
    kit::latency_reported(0),
    kit::bypass_crossfade({{"peak_reduction", 0.5}}, 230, 240),
    kit::impossible_rate_refused(3'000'000.0, false),
    kit::mono_buffer_untouched({{"peak_reduction", 1.0}, {"makeup_gain", 12.0}}),
    {"LoudSidechainLevels", loud_sidechain_levels},
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
    {"ClapPorts", clap_ports, {Format::Clap}},
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
    {"Vst3Buses", vst3_buses, {Format::Vst3}},
#endif
};

BRIMHOLT_PRODUCT_SCENARIOS(Op6Formats, kScenarios);

}  // namespace
}  // namespace brimholt::op6
