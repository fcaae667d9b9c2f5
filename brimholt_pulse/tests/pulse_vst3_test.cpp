// The tremolo through its built VST3 bundle, as a host loads it: class id and
// subcategories, parameters, and the host transport of each scenario read from the process
// context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brimholt_pulse/tests/transport_scenarios.h"
#include "framework/plugin/params.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::pulse {
namespace {

using vst3::test_host::BusBuffers;
using vst3::test_host::Instance;
using vst3::test_host::Module;
namespace abi = vst3::abi;

// Loads the built bundle and makes one instance before a test body runs. A fatal assertion in
// SetUp makes GoogleTest skip the body, so the tests can use both pointers without checking them.
class PulseVst3 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
    ASSERT_TRUE(module_) << error;
    instance_ = Instance::create(*module_, &error);
    ASSERT_TRUE(instance_) << error;
  }

  // Declared before instance_ because members are destroyed in reverse order: the instance goes
  // while the module it came from is still loaded.
  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
};

// Builds the host's side of a scenario. A missing tempo or beat position leaves its flag clear and
// its field at zero, so the plug-in has to go by the flags; the scenario's seconds are not passed
// on.
abi::ProcessContext vst3_context(const testing::TransportScenario& s) {
  abi::ProcessContext c{};
  using C = abi::ProcessContext;
  c.sample_rate = testing::kSampleRate;
  if (s.playing) c.state |= C::kPlaying;
  if (s.tempo) {
    c.state |= C::kTempoValid;
    c.tempo = *s.tempo;
  }
  if (s.beats) {
    c.state |= C::kProjectTimeMusicValid;
    c.project_time_music = *s.beats;
  }
  // The sample position is filled in without a flag, and a scenario that has none sends 0.
  c.project_time_samples = s.samples.value_or(0);
  return c;
}

TEST_F(PulseVst3, ClassIdSubcategoriesAndParameters) {
  abi::PClassInfo2 info{};
  ASSERT_NE(module_->factory2(), nullptr);
  ASSERT_EQ(module_->factory2()->getClassInfo2(0, &info), abi::kResultOk);
  // GUID order reverses the first four bytes and then two pairs: "Brim" becomes "mirB", "ho"
  // becomes "oh", "lt" becomes "tl", and the last eight stay. The id has no terminator, hence the
  // explicit length of 16.
  EXPECT_EQ(std::string(info.cid, 16), "mirBohtlPulse000");  // "BrimholtPulse000" in COM GUID order
  EXPECT_STREQ(info.sub_categories, "Fx|Modulation|Stereo");
  EXPECT_STREQ(info.name, "Brimholt Pulse");
  const auto params = instance_->parameters();
  ASSERT_EQ(params.size(), 9u);
  const char* titles[] = {"Rate", "Sync", "Division", "Depth", "Shape", "Stereo Phase", "Output", "Bypass", "Delta"};
  for (std::size_t i = 0; i < params.size(); ++i) {
    EXPECT_EQ(params[i].title, titles[i]);
    // Holds for the parameter titled "Bypass" too: it must not be announced as the host's own
    // bypass.
    EXPECT_EQ(params[i].flags & abi::ParameterInfo::kIsBypass, 0) << titles[i];
  }
  // A step count is one less than the number of values: seven divisions and three shapes.
  EXPECT_EQ(params[2].step_count, 6);
  EXPECT_EQ(params[4].step_count, 2);
}

TEST_F(PulseVst3, BeatPositionFromTheProcessContext) {
  std::vector<testing::TransportScenario> scenarios(std::begin(testing::kCommonScenarios),
                                                    std::end(testing::kCommonScenarios));
  // 2,880,000 samples at 48 kHz are 60 s, which at 0.5 BPM is half a beat: phase 0.5.
  scenarios.push_back(testing::kSamplesScenario);
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.what);
    std::string error;
    // A new instance for each scenario, so that no LFO phase carries over from the one before.
    instance_ = Instance::create(*module_, &error);
    ASSERT_TRUE(instance_) << error;
    ASSERT_EQ(instance_->set_state(testing::kSyncedTriangleState), abi::kResultOk);
    ASSERT_TRUE(instance_->activate(testing::kSampleRate, 512));
    abi::ProcessContext context = vst3_context(s);
    BusBuffers b = instance_->make_buffers(512);
    for (auto& ch : b.inputs[0]) ch.assign(512, 1.0f);
    ASSERT_EQ(instance_->process(b, 512, nullptr, nullptr, &context), abi::kResultOk);
    for (std::uint32_t i = 0; i < 512; ++i) {
      // For the start at beat 2.25 the phase is 0.25, so sample 0 is |0.5 - 1| = 0.5 and sample
      // 511, at phase 0.2713, is about 0.457.
      ASSERT_NEAR(b.outputs[0][0][i], testing::synced_triangle_output(s, i), 1e-4f) << i;
      ASSERT_EQ(b.outputs[0][1][i], b.outputs[0][0][i]) << i;
    }
  }
}

}  // namespace
}  // namespace brimholt::pulse
