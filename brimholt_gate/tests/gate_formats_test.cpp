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
  const std::size_t frames = s.main[0].size();
  for (std::uint32_t block : scenarios::kBlockSizes) {
    SCOPED_TRACE(::testing::Message() << "blocks of " << block);
    ASSERT_TRUE(d.load_state(scenarios::state_json(s)));
    ASSERT_TRUE(d.activate(s.rate, block));
    scenarios::Channels out(s.main.size(), std::vector<float>(frames));
    for (std::size_t start = 0; start < frames; start += block) {
      const std::size_t n = std::min<std::size_t>(block, frames - start);
      auto slice = [&](const scenarios::Channels& c) {
        scenarios::Channels part;
        for (const auto& ch : c) {
          const std::size_t from = std::min(start, ch.size()), to = std::min(start + n, ch.size());
          part.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(from),
                            ch.begin() + static_cast<std::ptrdiff_t>(to));
        }
        return part;
      };
      kit::Block b(slice(s.main));
      if (s.aux) b.aux.push_back(slice(*s.aux));
      if (s.bypass_from && *s.bypass_from >= start && *s.bypass_from < start + n) {
        b.params.push_back({static_cast<std::uint32_t>(*s.bypass_from - start), "bypass", 1.0});
      }
      ASSERT_TRUE(d.process(b));
      for (std::size_t c = 0; c < out.size(); ++c)
        std::copy(b.main[c].begin(), b.main[c].end(), out[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    const auto difference = kit::first_difference(out, expected);
    ASSERT_FALSE(difference) << *difference;
  }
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
