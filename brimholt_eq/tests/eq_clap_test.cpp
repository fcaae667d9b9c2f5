// The equaliser through its built .clap, as a host loads it: identity, a transparent fresh
// instance, empty blocks, the bypass fade driven by a parameter event, reactivation at a
// new rate, a mono buffer, and a rate the meter cannot run at.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/params.h"

namespace brimholt::eq {
namespace {

using namespace brimholt::clap::testing;

class EqClap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
    plugin_ = std::make_unique<TestPlugin>(*module_, host_);
    ASSERT_TRUE(plugin_->ok());
  }
  void TearDown() override {
    plugin_.reset();
    module_.reset();
  }
  static clap_id id(const char* string_id) { return plugin::host_param_id(string_id); }

  std::unique_ptr<PluginModule> module_;
  TestHost host_;
  std::unique_ptr<TestPlugin> plugin_;
};

TEST_F(EqClap, DescribesTheEqualiser) {
  const clap_plugin_descriptor_t* d = module_->descriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "audio.brimholt.eq");
  EXPECT_STREQ(d->name, "Brimholt EQ");
  EXPECT_STREQ(d->vendor, "Brimholt");
  EXPECT_STREQ(d->version, "0.6.1");
  ASSERT_NE(d->features, nullptr);
  EXPECT_STREQ(d->features[0], "audio-effect");
  EXPECT_STREQ(d->features[1], "equalizer");
  EXPECT_EQ(plugin_->param_infos().size(), 136u);
  EXPECT_EQ(plugin_->latency()->get(plugin_->clap()), 0u);
}

TEST_F(EqClap, FreshInstanceIsTransparentAndTakesEmptyBlocks) {
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 1024));
  const Channels in = noise(2, 4000, 1);
  const Render r = render(*plugin_, {in}, 333);
  EXPECT_TRUE(identical(r.outputs[0], in));
  AudioIO empty{{Channels(2)}, {}};
  EXPECT_NE(plugin_->process(empty, 0), CLAP_PROCESS_ERROR);
  AudioIO io{{noise(2, 256, 2)}, {}};
  EXPECT_NE(plugin_->process(io, 256, nullptr, nullptr, nullptr, true), CLAP_PROCESS_ERROR);
  EXPECT_TRUE(identical(io.outputs[0], io.inputs[0]));
}

TEST_F(EqClap, BypassFadesToTheDryInputIn240SamplesAt48k) {
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 1024));
  InputEvents setup;
  setup.param_value(0, id("active_bands_count"), 2);
  setup.param_value(0, id("b2_enable"), 1);
  setup.param_value(0, id("b2_gain"), 9);
  AudioIO warm{{noise(2, 1024, 3)}, {}};
  plugin_->process(warm, 1024, &setup);
  ASSERT_FALSE(identical(warm.outputs[0], warm.inputs[0]));
  InputEvents bypass;
  bypass.param_value(0, id("bypass"), 1);
  AudioIO io{{noise(2, 512, 4)}, {}};
  plugin_->process(io, 512, &bypass);
  // The last steps of the fade may already round to the dry sample.
  for (int i = 0; i < 230; ++i) ASSERT_NE(io.outputs[0][0][i], io.inputs[0][0][i]) << i;
  for (int i = 240; i < 512; ++i) ASSERT_EQ(io.outputs[0][0][i], io.inputs[0][0][i]) << i;
}

TEST_F(EqClap, ReactivatesAtANewRateAndResets) {
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 512));
  AudioIO io{{noise(2, 512, 5)}, {}};
  plugin_->process(io, 512);
  plugin_->deactivate();
  ASSERT_TRUE(plugin_->activate(96000.0, 1, 512));
  plugin_->reset();
  AudioIO again{{noise(2, 512, 6)}, {}};
  EXPECT_NE(plugin_->process(again, 512), CLAP_PROCESS_ERROR);
  EXPECT_TRUE(identical(again.outputs[0], again.inputs[0]));
}

TEST_F(EqClap, MonoBufferPassesUnfiltered) {
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 512));
  InputEvents setup;
  setup.param_value(0, id("active_bands_count"), 1);
  setup.param_value(0, id("b1_enable"), 1);
  setup.param_value(0, id("output"), 6);
  Channels in = noise(1, 512, 7);
  const Channels expected = in;
  const TestPlugin::Ports inputs = {{in[0].data()}}, outputs = {{in[0].data()}};  // in place
  EXPECT_NE(plugin_->process_raw(512, inputs, outputs, &setup), CLAP_PROCESS_ERROR);
  EXPECT_TRUE(identical(in, expected));
}

TEST_F(EqClap, ActivationAtAnImpossibleRateFailsAndTheOldOneStillWorks) {
  EXPECT_FALSE(plugin_->activate(3'000'000.0, 1, 512));
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 512));
  AudioIO io{{noise(2, 512, 8)}, {}};
  EXPECT_NE(plugin_->process(io, 512), CLAP_PROCESS_ERROR);
  EXPECT_TRUE(identical(io.outputs[0], io.inputs[0]));
}

}  // namespace
}  // namespace brimholt::eq
