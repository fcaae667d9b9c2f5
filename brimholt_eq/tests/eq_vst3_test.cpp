// The equaliser through its built VST3 bundle, as a host loads it: class id and
// subcategories, a transparent fresh instance, empty blocks, the bypass fade driven by a
// parameter point, reactivation at a new rate, stereo only, and a rate the meter cannot
// run at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/plugin/params.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::eq {
namespace {

using vst3::test_host::BusBuffers;
using vst3::test_host::Instance;
using vst3::test_host::Module;
using vst3::test_host::ParameterChanges;
namespace abi = vst3::abi;

bool identical(const vst3::test_host::Channels& a, const vst3::test_host::Channels& b) { return a == b; }

void fill_noise(vst3::test_host::Channels& channels, std::uint32_t seed) {
  std::uint32_t s = seed * 2654435761u + 7u;
  for (auto& ch : channels) {
    for (auto& v : ch) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
  }
}

class EqVst3 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
    ASSERT_TRUE(module_) << error;
    instance_ = Instance::create(*module_, &error);
    ASSERT_TRUE(instance_) << error;
  }
  static abi::ParamID id(std::string_view string_id) { return plugin::host_param_id(string_id); }

  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(EqVst3, ClassIdAndSubcategories) {
  abi::PClassInfo2 info{};
  ASSERT_NE(module_->factory2(), nullptr);
  ASSERT_EQ(module_->factory2()->getClassInfo2(0, &info), abi::kResultOk);
  EXPECT_EQ(std::string(info.cid, 16), "mirBohtlEq000000");  // "BrimholtEq000000" in COM GUID order
  EXPECT_STREQ(info.sub_categories, "Fx|EQ");
  EXPECT_STREQ(info.name, "Brimholt EQ");
  EXPECT_EQ(instance_->parameters().size(), 136u);
}

TEST_F(EqVst3, FreshInstanceIsTransparentAndTakesEmptyBlocks) {
  ASSERT_TRUE(instance_->activate(44100.0, 512));
  BusBuffers empty = instance_->make_buffers(0);
  EXPECT_EQ(instance_->process(empty, 0), abi::kResultOk);
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    BusBuffers b = instance_->make_buffers(512);
    fill_noise(b.inputs[0], seed);
    ASSERT_EQ(instance_->process(b, 512), abi::kResultOk);
    EXPECT_TRUE(identical(b.outputs[0], b.inputs[0]));
  }
  EXPECT_EQ(instance_->processor()->getLatencySamples(), 0u);
}

TEST_F(EqVst3, BypassFadesToTheDryInputIn240SamplesAt48k) {
  ASSERT_TRUE(instance_->activate(48000.0, 1024));
  ParameterChanges setup;
  setup.add(id("active_bands_count"), 0, 2.0 / 12.0);
  setup.add(id("b2_enable"), 0, 1.0);
  setup.add(id("b2_gain"), 0, (9.0 + 30.0) / 60.0);
  BusBuffers warm = instance_->make_buffers(1024);
  fill_noise(warm.inputs[0], 5);
  ASSERT_EQ(instance_->process(warm, 1024, &setup), abi::kResultOk);
  ASSERT_FALSE(identical(warm.outputs[0], warm.inputs[0]));
  ParameterChanges bypass;
  bypass.add(id("bypass"), 0, 1.0);
  BusBuffers b = instance_->make_buffers(512);
  fill_noise(b.inputs[0], 6);
  ASSERT_EQ(instance_->process(b, 512, &bypass), abi::kResultOk);
  // The last steps of the fade may already round to the dry sample.
  for (int i = 0; i < 230; ++i) ASSERT_NE(b.outputs[0][0][i], b.inputs[0][0][i]) << i;
  for (int i = 240; i < 512; ++i) ASSERT_EQ(b.outputs[0][0][i], b.inputs[0][0][i]) << i;
}

TEST_F(EqVst3, ReactivatesAtANewRate) {
  ASSERT_TRUE(instance_->activate(48000.0, 512));
  BusBuffers b = instance_->make_buffers(512);
  fill_noise(b.inputs[0], 7);
  ASSERT_EQ(instance_->process(b, 512), abi::kResultOk);
  instance_->deactivate();
  ASSERT_TRUE(instance_->activate(96000.0, 512));
  fill_noise(b.inputs[0], 8);
  ASSERT_EQ(instance_->process(b, 512), abi::kResultOk);
  EXPECT_TRUE(identical(b.outputs[0], b.inputs[0]));
}

TEST_F(EqVst3, OffersStereoOnly) {
  abi::SpeakerArrangement mono[] = {abi::speaker::kMono};
  abi::SpeakerArrangement mono_out = abi::speaker::kMono;
  EXPECT_EQ(instance_->processor()->setBusArrangements(mono, 1, &mono_out, 1), abi::kResultFalse);
  abi::SpeakerArrangement stereo[] = {abi::speaker::kStereo};
  abi::SpeakerArrangement stereo_out = abi::speaker::kStereo;
  EXPECT_EQ(instance_->processor()->setBusArrangements(stereo, 1, &stereo_out, 1), abi::kResultOk);
}

TEST_F(EqVst3, ActivationAtAnImpossibleRateFailsAndTheOldOneStillWorks) {
  EXPECT_FALSE(instance_->activate(3'000'000.0, 512));
  instance_->deactivate();
  ASSERT_TRUE(instance_->activate(48000.0, 512));
  BusBuffers b = instance_->make_buffers(256);
  fill_noise(b.inputs[0], 9);
  ASSERT_EQ(instance_->process(b, 256), abi::kResultOk);
  EXPECT_TRUE(identical(b.outputs[0], b.inputs[0]));
}

}  // namespace
}  // namespace brimholt::eq
