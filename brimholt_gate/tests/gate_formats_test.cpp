// The gate as hosts run it, one table through the offline host, the built .clap and the built
// VST3 bundle: identity, ports, the kit's rows (neutral, latency, bypass fade, an impossible
// rate, a mono buffer) and every signal scenario, whose output must be the per-sample model's
// bit for bit at every block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brimholt_gate/src/lib/gate_plugin.h"
#include "brimholt_gate/tests/gate_scenarios.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::gate {
namespace {

namespace kit = testing::kit;
using kit::Format;

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Gate",
    .params = 10,
    .clap_id = "audio.brimholt.gate",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBaGet00000000",  // "BrimGate00000000" in COM GUID order
    .vst3_subcategories = "Fx|Tools",
    .values = {{"threshold", -40.0}, {"release", 100.0}, {"external", 0.0}},
};

// Main stereo in and out, one stereo aux input that is not main, no note ports.
const kit::ExpectedPorts kPorts{.aux_channels = 2};

// One signal scenario in blocks of each size: loaded state, the aux input as given, the bypass
// switch as an event at its frame.
void matches_the_model(const scenarios::Scenario& s, kit::Driver& d) {
  const scenarios::Channels expected = scenarios::model_output(s);
  s.check(s.main, expected);
  core::test::expect_output_in_blocks(d, scenarios::state_json(s), scenarios::switches(s), s.main, s.aux, expected);
}

std::vector<kit::Scenario> table() {
  std::vector<kit::Scenario> rows = {
      kit::identity_declared(kIdentity),
      kit::transparent_when_neutral({{"range", 0.0}}),
      kit::latency_reported(0),
      // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
      kit::bypass_crossfade({{"threshold", 0.0}}, 230, 240),
      kit::impossible_rate_refused(),
      kit::mono_buffer_untouched({{"threshold", 0.0}, {"output", -12.0}}),
      kit::clap_ports_declared(kPorts),
      kit::vst3_buses_declared(kPorts),
  };
  for (const auto& s : scenarios::all()) {
    kit::Scenario row{s.name, [s](kit::Driver& d) { matches_the_model(s, d); }};
    if (s.offline_only) row.only = {Format::Offline};
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::vector<kit::Scenario> kScenarios = table();

BRIMHOLT_PRODUCT_SCENARIOS(GateFormats, kScenarios);

}  // namespace
}  // namespace brimholt::gate
