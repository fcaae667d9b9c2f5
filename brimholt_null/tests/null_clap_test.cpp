// The null utility through its built .clap, as a host loads it: identity, the audio ports
// with the reference's auxiliary input, and the shared scenario table with the reference on
// the aux port (absent, one channel or two).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brimholt_null/tests/plugin_scenarios.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/params.h"

namespace brimholt::null {
namespace {

using namespace brimholt::clap::testing;

// The static is set on the first call and kept until the process ends, so the tests that call this
// share one loaded module and its plugins can hold references to it.
const PluginModule& module() {
  static const std::unique_ptr<PluginModule> m = [] {
    std::string error;
    auto opened = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    if (!opened) ADD_FAILURE() << error;
    return opened;
  }();
  return *m;
}

class ClapDriver final : public scenarios::Driver {
 public:
  ClapDriver() : plugin_(module(), host_) {}
  bool load_state(const std::string& json) override { return plugin_.ok() && plugin_.load(json); }
  bool activate(double rate, std::uint32_t max_block) override { return plugin_.activate(rate, 1, max_block); }
  scenarios::Channels process(const scenarios::Channels& main, const std::optional<scenarios::Channels>& aux,
                              std::uint32_t frames, const std::vector<scenarios::BlockChange>& changes) override {
    // Working copies: the port lists take pointers into local buffers, and the caller's const
    // channels stay as they were.
    scenarios::Channels in = main;
    scenarios::Channels reference = aux.value_or(scenarios::Channels{});
    scenarios::Channels out(main.size(), std::vector<float>(frames, 0.0f));
    TestPlugin::Ports inputs(1), outputs(1);
    for (auto& ch : in) inputs[0].push_back(ch.data());
    // The second port exists only when aux has a value, and it gets one pointer for each channel
    // the scenario supplies. With no aux the plugin sees a single input port, not a silent one.
    if (aux) {
      inputs.emplace_back();
      for (auto& ch : reference) inputs[1].push_back(ch.data());
    }
    for (auto& ch : out) outputs[0].push_back(ch.data());
    InputEvents events;
    // Changes keep their frame offset within the block and carry plain, not normalized, values.
    for (const auto& c : changes) events.param_value(c.offset, plugin::host_param_id(c.id), c.plain);
    if (plugin_.process_raw(frames, inputs, outputs, &events) == CLAP_PROCESS_ERROR) ADD_FAILURE() << "process error";
    return out;
  }
  std::uint32_t latency() override { return plugin_.latency()->get(plugin_.clap()); }

 private:
  // Declared before plugin_, whose constructor takes it. Members are built in this order and
  // destroyed in reverse, so the host outlives the plugin.
  TestHost host_;
  TestPlugin plugin_;
};

class NullClapScenarios : public ::testing::TestWithParam<scenarios::Scenario> {};

TEST_P(NullClapScenarios, Clap) {
  // A factory is passed rather than a driver, so the scenario code decides when a fresh plugin
  // instance is built.
  EXPECT_TRUE(scenarios::run_scenario(GetParam(), [] { return std::make_unique<ClapDriver>(); }));
}

INSTANTIATE_TEST_SUITE_P(Table, NullClapScenarios, ::testing::ValuesIn(scenarios::plugin_scenarios()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(NullClap, DescribesTheNullUtilityAndItsPorts) {
  const clap_plugin_descriptor_t* d = module().descriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "audio.brimholt.null");
  EXPECT_STREQ(d->name, "Brimholt Null");
  EXPECT_STREQ(d->version, "0.6.1");
  // The feature list ends with a null pointer, so the check at index 2 proves that there are
  // exactly two entries.
  ASSERT_NE(d->features, nullptr);
  EXPECT_STREQ(d->features[0], "audio-effect");
  EXPECT_STREQ(d->features[1], "utility");
  EXPECT_EQ(d->features[2], nullptr);

  TestHost host;
  TestPlugin plugin(module(), host);
  ASSERT_TRUE(plugin.ok());
  EXPECT_EQ(plugin.param_infos().size(), 7u);
  const auto inputs = plugin.audio_port_infos(true);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].channel_count, 2u);
  EXPECT_TRUE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
  EXPECT_EQ(inputs[1].channel_count, 2u);
  EXPECT_FALSE(inputs[1].flags & CLAP_AUDIO_PORT_IS_MAIN);
  const auto outputs = plugin.audio_port_infos(false);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].channel_count, 2u);
  ASSERT_TRUE(plugin.activate(48000.0, 1, 512));
  EXPECT_EQ(plugin.latency()->get(plugin.clap()), 0u);
}

}  // namespace
}  // namespace brimholt::null
