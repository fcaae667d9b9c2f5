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

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::gate {
namespace {

namespace kit = testing::kit;
using kit::Format;

void declares_its_identity(kit::Driver& d) {
  const kit::Identity id = d.identity();
  EXPECT_EQ(id.name, "Brimholt Gate");
  EXPECT_EQ(id.vendor, "Brimholt");
  EXPECT_EQ(id.version, "0.6.1");
  EXPECT_EQ(id.params, 10u);
  if (d.format() == Format::Vst3) {
    EXPECT_EQ(id.id, "mirBaGet00000000");  // "BrimGate00000000" in COM GUID order
    EXPECT_EQ(id.categories, "Fx|Tools");
  } else {
    EXPECT_EQ(id.id, "audio.brimholt.gate");
    EXPECT_EQ(id.categories, "audio-effect|utility");
  }
  EXPECT_EQ(d.value("threshold"), -40.0);
  EXPECT_EQ(d.value("release"), 100.0);
  EXPECT_EQ(d.value("external"), 0.0);
}

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
// Main stereo in and out, one stereo aux input that is not main, no note ports.
void clap_ports(kit::Driver& d) {
  clap::testing::TestPlugin& p = *d.clap_plugin();
  const auto inputs = p.audio_port_infos(true);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].channel_count, 2u);
  EXPECT_TRUE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
  EXPECT_EQ(inputs[1].channel_count, 2u);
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
    {"DeclaresItsIdentity", declares_its_identity},
    kit::transparent_when_neutral({{"range", 0.0}}),
    kit::latency_reported(0),
    // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
    kit::bypass_crossfade({{"threshold", 0.0}}, 230, 240),
    kit::impossible_rate_refused(),
    kit::mono_buffer_untouched({{"threshold", 0.0}, {"output", -12.0}}),
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
    {"ClapPorts", clap_ports, {Format::Clap}},
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
    {"Vst3Buses", vst3_buses, {Format::Vst3}},
#endif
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
