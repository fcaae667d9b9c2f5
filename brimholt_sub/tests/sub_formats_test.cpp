// The sub product as hosts run it, one table through the offline host, the built .clap and the
// built VST3 bundle: identity, ports, the kit's rows (neutral, latency, bypass fade, an
// impossible rate, a mono buffer), latency at every rate and every signal scenario, whose
// output must be the per-sample model's bit for bit at every block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brimholt_sub/src/lib/sub_plugin.h"
#include "brimholt_sub/tests/sub_scenarios.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::sub {
namespace {

namespace kit = testing::kit;
using kit::Format;

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Sub",
    .params = 8,
    .clap_id = "audio.brimholt.sub",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBuS0b00000000",  // "BrimSub000000000" in COM GUID order
    .vst3_subcategories = "Fx|Tools",
    .values = {{"bypass", 0.0, 1e-6},
               {"delta", 0.0, 1e-6},
               {"cutoff", 120.0, 1e-6},
               {"drive", 0.25, 1e-6},
               {"second", 0.3, 1e-6},
               {"third", 0.2, 1e-6},
               {"wet", 0.5, 1e-6},
               {"output", 0.0, 1e-6}},
};

// Main stereo in and out, nothing else.
const kit::ExpectedPorts kPorts{};

void latency_zero_at_every_rate(kit::Driver& d) {
  for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(d.activate(rate, 512));
    EXPECT_EQ(d.latency(), 0u);
    kit::Block b(scenarios::bass_and_noise(512, 3, 0.5f, static_cast<float>(rate)));
    ASSERT_TRUE(d.process(b));
    EXPECT_EQ(d.latency(), 0u);
  }
}

// One signal scenario in blocks of each size: loaded state, the bypass switch as an event at
// its frame.
void matches_the_model(const scenarios::Scenario& s, kit::Driver& d) {
  const scenarios::Channels expected = scenarios::model_output(s);
  if (s.check) s.check(s.main, expected);
  core::test::expect_output_in_blocks(d, scenarios::state_json(s), scenarios::switches(s), s.main, std::nullopt,
                                      expected);
}

std::vector<kit::Scenario> table() {
  std::vector<kit::Scenario> rows = {
      kit::identity_declared(kIdentity),
      kit::transparent_when_neutral({{"wet", 0.0}}),
      kit::latency_reported(0),
      {"LatencyZeroAtEveryRate", latency_zero_at_every_rate},
      // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
      kit::bypass_crossfade({{"wet", 1.0}, {"output", -6.0}}, 230, 240),
      kit::impossible_rate_refused(3'000'000.0, false),  // the defaults add a layer
      kit::mono_buffer_untouched({{"wet", 1.0}, {"output", -12.0}}),
      kit::clap_ports_declared(kPorts),
      kit::vst3_buses_declared(kPorts),
  };
  for (const auto& s : scenarios::all()) rows.push_back({s.name, [s](kit::Driver& d) { matches_the_model(s, d); }});
  return rows;
}

const std::vector<kit::Scenario> kScenarios = table();

BRIMHOLT_PRODUCT_SCENARIOS(SubFormats, kScenarios);

}  // namespace
}  // namespace brimholt::sub
