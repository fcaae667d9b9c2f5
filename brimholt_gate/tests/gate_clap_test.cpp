// The gate through its built .clap, as a host loads it: identity, ports and parameters, and
// every shared scenario (stored state, main and aux ports as a host wires them, a bypass
// event inside a block) at several block sizes, delivering what the per-sample model does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "brimholt_gate/tests/gate_scenarios.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/params.h"

namespace brimholt::gate {
namespace {

using namespace brimholt::clap::testing;

class GateClap : public ::testing::Test {
 protected:
  // Runs before each test, so each opens the module afresh; a failed open is fatal here and keeps
  // the test body from running on a null module.
  void SetUp() override {
    std::string error;
    module_ = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
  }
  static clap_id id(const char* string_id) { return plugin::host_param_id(string_id); }

  // One scenario in blocks of `block`, through the ports a host would wire for it.
  scenarios::Channels run(const scenarios::Scenario& s, std::uint32_t block) {
    // The host is declared first so that it outlives the plug-in that refers to it. Both are new
    // for each run, so no gate state carries over from one block size to the next.
    TestHost host;
    TestPlugin p(*module_, host);
    // These checks are EXPECT because gtest's fatal ASSERT needs a function that returns void.
    EXPECT_TRUE(p.ok());
    EXPECT_TRUE(p.load(scenarios::state_json(s)));
    EXPECT_TRUE(p.activate(s.rate, 1, block));
    const std::size_t frames = s.main[0].size();
    scenarios::Channels out(s.main.size(), std::vector<float>(frames));
    for (std::size_t start = 0; start < frames; start += block) {
      // The last block may be short: 1000 frames in blocks of 512 run as 512 and then 488, which
      // is why the plug-in is activated with a minimum of 1 frame.
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - start));
      auto slice = [&](const scenarios::Channels& c) {
        scenarios::Channels b;
        for (const auto& ch : c) b.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(start), ch.begin() + static_cast<std::ptrdiff_t>(start + n));
        return b;
      };
      // Each block works on copies, so the scenario's own signal stays intact for later runs. They
      // are named locals because the port lists hold bare pointers into them, which must stay
      // valid until process_raw returns.
      scenarios::Channels in = slice(s.main);
      scenarios::Channels side = s.aux ? slice(*s.aux) : scenarios::Channels{};
      scenarios::Channels result(s.main.size(), std::vector<float>(n, 0.0f));
      auto pointers = [](scenarios::Channels& c) {
        std::vector<float*> ptrs;
        for (auto& ch : c) ptrs.push_back(ch.data());
        return ptrs;
      };
      TestPlugin::Ports inputs{pointers(in)};
      // The auxiliary port has to come second, as in the plug-in's port list. A scenario without
      // one passes the main port alone.
      if (s.aux) inputs.push_back(pointers(side));
      const TestPlugin::Ports outputs{pointers(result)};
      InputEvents events;
      // The event goes to the one block whose half-open range holds the frame, with its time
      // counted from that block's start: frame 700 in blocks of 512 falls in the second block at
      // offset 700 - 512 = 188.
      if (s.bypass_from && *s.bypass_from >= start && *s.bypass_from < start + n) {
        events.param_value(static_cast<std::uint32_t>(*s.bypass_from - start), id("bypass"), 1.0);
      }
      EXPECT_NE(p.process_raw(n, inputs, outputs, &events), CLAP_PROCESS_ERROR);
      for (std::size_t c = 0; c < out.size(); ++c)
        std::copy(result[c].begin(), result[c].end(), out[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
  }

  std::unique_ptr<PluginModule> module_;
};

TEST_F(GateClap, DescribesTheGate) {
  const clap_plugin_descriptor_t* d = module_->descriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "audio.brimholt.gate");
  EXPECT_STREQ(d->name, "Brimholt Gate");
  EXPECT_STREQ(d->vendor, "Brimholt");
  EXPECT_STREQ(d->version, "0.6.1");
  EXPECT_STREQ(d->url, "https://brimholt.audio");
  ASSERT_NE(d->features, nullptr);
  EXPECT_STREQ(d->features[0], "audio-effect");
  EXPECT_STREQ(d->features[1], "utility");
  // CLAP ends the feature list with a null pointer, so this pins the list to exactly the two
  // entries above.
  EXPECT_EQ(d->features[2], nullptr);
  TestHost host;
  TestPlugin p(*module_, host);
  ASSERT_TRUE(p.ok());
  const auto params = p.param_infos();
  // The size is checked fatally before the list is indexed. The checks at 2 and 9 also pin the
  // order in which the parameters are published.
  ASSERT_EQ(params.size(), 10u);
  EXPECT_STREQ(params[2].name, "Threshold dBFS");
  EXPECT_EQ(params[2].min_value, -80.0);
  EXPECT_EQ(params[2].default_value, -40.0);
  EXPECT_STREQ(params[9].name, "External sidechain");
  const auto inputs = p.audio_port_infos(true);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].channel_count, 2u);
  EXPECT_EQ(inputs[1].channel_count, 2u);
  EXPECT_FALSE(inputs[1].flags & CLAP_AUDIO_PORT_IS_MAIN);
  ASSERT_EQ(p.audio_port_infos(false).size(), 1u);
  EXPECT_TRUE(p.note_port_infos(true).empty());
  // Latency is read only after activation, since CLAP ties the value to an active plug-in.
  ASSERT_TRUE(p.activate(48000.0, 1, 512));
  EXPECT_EQ(p.latency()->get(p.clap()), 0u);
}

TEST_F(GateClap, ScenariosMatchThePerSampleModel) {
  for (const auto& s : scenarios::all()) {
    if (s.offline_only) continue;
    SCOPED_TRACE(s.name);
    // Computed once per scenario: the model works sample by sample, so one result serves as the
    // reference for every block size, and a difference at just some sizes points at block
    // handling.
    const scenarios::Channels expected = scenarios::model_output(s);
    for (std::uint32_t block : scenarios::kBlockSizes) {
      const scenarios::Channels out = run(s, block);
      // The match is exact, with no tolerance. The first mismatch ends the whole test, and the
      // trace names the scenario while the message gives the block size.
      ASSERT_TRUE(scenarios::same_bits(out, expected))
          << "block " << block << ": " << scenarios::first_difference(out, expected);
    }
  }
}

}  // namespace
}  // namespace brimholt::gate
