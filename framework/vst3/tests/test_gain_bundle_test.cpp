// Exact checks on the framework's test product through its built bundle: what the bundle
// reports must be what the product's description says, and its gain must change at the
// very sample a parameter point names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/plugin/params.h"
#include "framework/plugin/plugin.h"
#include "framework/vst3/tests/test_host.h"
#include "framework/vst3/text.h"

namespace brimholt::vst3 {
namespace {

using test_host::BusBuffers;
using test_host::Instance;
using test_host::Module;
using test_host::ParameterChanges;

class TestGainBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test_host::g_bundle_path.empty()) << "pass --bundle <path to brimholt_test_gain.vst3>";
    std::string error;
    module_ = Module::load(test_host::g_bundle_path, &error);
    ASSERT_TRUE(module_) << error;
    instance_ = Instance::create(*module_, &error);
    ASSERT_TRUE(instance_) << error;
  }

  static abi::ParamID id(std::string_view string_id) { return plugin::host_param_id(string_id); }

  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(TestGainBundle, ClassInfoMatchesTheDescription) {
  const plugin::PluginDescription& d = plugin::product_description();
  abi::PClassInfo2 info{};
  ASSERT_EQ(module_->factory2()->getClassInfo2(0, &info), abi::kResultOk);
  // "BrimholtTestGain" as hosts see it.
  EXPECT_EQ(std::string(info.cid, 16), "mirBohtlTestGain");
  EXPECT_EQ(info.name, d.name);
  EXPECT_EQ(info.sub_categories, d.vst3_subcategories);
  EXPECT_EQ(info.vendor, d.vendor);
  EXPECT_EQ(info.version, d.version);
}

TEST_F(TestGainBundle, BusesFollowTheDeclaredLayouts) {
  abi::IComponent* c = instance_->component();
  ASSERT_EQ(c->getBusCount(abi::kAudio, abi::kInput), 2);
  ASSERT_EQ(c->getBusCount(abi::kEvent, abi::kInput), 1);
  EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kOutput), 0);
  struct Expected {
    abi::BusDirection dir;
    abi::int32 index;
    const char* name;
    abi::BusType type;
    abi::int32 channels;
    bool default_active;
  };
  for (const Expected& e : {Expected{abi::kInput, 0, "Input", abi::kMain, 2, true},
                            Expected{abi::kInput, 1, "Sidechain", abi::kAux, 2, false},
                            Expected{abi::kOutput, 0, "Output", abi::kMain, 2, true}}) {
    abi::BusInfo info{};
    ASSERT_EQ(c->getBusInfo(abi::kAudio, e.dir, e.index, info), abi::kResultOk);
    EXPECT_EQ(to_utf8(info.name, 128), e.name);
    EXPECT_EQ(info.bus_type, e.type);
    EXPECT_EQ(info.channel_count, e.channels);
    EXPECT_EQ((info.flags & abi::BusInfo::kDefaultActive) != 0, e.default_active) << e.name;
  }

  // The second layout has no sidechain: an empty aux arrangement selects it.
  abi::IAudioProcessor* p = instance_->processor();
  abi::SpeakerArrangement out = abi::speaker::kStereo;
  abi::SpeakerArrangement plain[] = {abi::speaker::kStereo, abi::speaker::kEmpty};
  ASSERT_EQ(p->setBusArrangements(plain, 2, &out, 1), abi::kResultOk);
  abi::BusInfo aux{};
  ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, 1, aux), abi::kResultOk);
  EXPECT_EQ(aux.channel_count, 0);
  abi::SpeakerArrangement arr = 1;
  ASSERT_EQ(p->getBusArrangement(abi::kInput, 1, arr), abi::kResultOk);
  EXPECT_EQ(arr, abi::speaker::kEmpty);

  // Mono is not declared; sidechain back on is.
  abi::SpeakerArrangement mono[] = {abi::speaker::kMono, abi::speaker::kMono};
  abi::SpeakerArrangement mono_out = abi::speaker::kMono;
  EXPECT_EQ(p->setBusArrangements(mono, 2, &mono_out, 1), abi::kResultFalse);
  abi::SpeakerArrangement full[] = {abi::speaker::kStereo, abi::speaker::kStereo};
  ASSERT_EQ(p->setBusArrangements(full, 2, &out, 1), abi::kResultOk);
  ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, 1, aux), abi::kResultOk);
  EXPECT_EQ(aux.channel_count, 2);
}

TEST_F(TestGainBundle, ParameterInfoUsesStableHostIdsUnitsStepsAndFlags) {
  struct Expected {
    const char* string_id;
    const char* title;
    const char* units;
    abi::int32 steps;
    abi::int32 flags;
  };
  using PI = abi::ParameterInfo;
  const Expected table[] = {
      {"gain", "Gain", "dB", 0, PI::kCanAutomate},
      {"tone", "Tone", "Hz", 0, PI::kCanAutomate},
      {"polarity", "Polarity", "", 1, PI::kCanAutomate | PI::kIsList},
      {"flavour", "Flavour", "", 2, PI::kCanAutomate | PI::kIsList},
      {"latency", "Latency", "", 4096, PI::kCanAutomate},
      {"bypass", "Bypass", "", 1, PI::kCanAutomate | PI::kIsBypass},
  };
  const auto params = instance_->parameters();
  ASSERT_EQ(params.size(), std::size(table));
  for (std::size_t i = 0; i < params.size(); ++i) {
    SCOPED_TRACE(table[i].string_id);
    EXPECT_EQ(params[i].id, id(table[i].string_id));
    EXPECT_EQ(params[i].title, table[i].title);
    EXPECT_EQ(params[i].units, table[i].units);
    EXPECT_EQ(params[i].step_count, table[i].steps);
    EXPECT_EQ(params[i].flags, table[i].flags);
  }
  // Plain values and texts go through the product's ranges.
  abi::IEditController* ec = instance_->controller();
  EXPECT_DOUBLE_EQ(ec->normalizedParamToPlain(id("gain"), 0.25), -12.0);
  EXPECT_DOUBLE_EQ(ec->plainParamToNormalized(id("latency"), 1024.0), 0.25);
  abi::String128 text{};
  ASSERT_EQ(ec->getParamStringByValue(id("polarity"), 1.0, text), abi::kResultOk);
  EXPECT_EQ(to_utf8(text, 128), "Inverted");
  abi::ParamValue v = -1.0;
  std::u16string typed = u"-6 dB";
  ASSERT_EQ(ec->getParamValueByString(id("gain"), typed.data(), v), abi::kResultOk);
  EXPECT_NEAR(ec->normalizedParamToPlain(id("gain"), v), -6.0, 1e-5);
}

// A gain point at offset k: every sample before k is untouched (0 dB), the sample at k is
// already on its way down, at several rates, block sizes and offsets, in blocks that fit
// the announced maximum and in one that exceeds it.
struct OffsetCase {
  double rate;
  abi::int32 max_block;
  std::uint32_t frames;
  abi::int32 offset;
};

class TestGainOffset : public TestGainBundle, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(TestGainOffset, AGainChangeLandsAtItsSampleOffset) {
  const OffsetCase oc = GetParam();
  ASSERT_TRUE(instance_->activate(oc.rate, oc.max_block));
  BusBuffers buffers = instance_->make_buffers(oc.frames);
  for (auto& ch : buffers.inputs[0]) std::fill(ch.begin(), ch.end(), 1.0f);
  ParameterChanges changes;
  changes.add(id("gain"), oc.offset, 0.0);  // -24 dB
  ASSERT_EQ(instance_->process(buffers, oc.frames, &changes), abi::kResultOk);
  for (const auto& ch : buffers.outputs[0]) {
    for (abi::int32 i = 0; i < oc.offset; ++i) ASSERT_EQ(ch[static_cast<std::size_t>(i)], 1.0f) << "sample " << i;
    EXPECT_LT(ch[static_cast<std::size_t>(oc.offset)], 1.0f);
    EXPECT_GE(ch[static_cast<std::size_t>(oc.offset)], std::pow(10.0f, -24.0f / 20.0f));
  }
  EXPECT_DOUBLE_EQ(instance_->controller()->getParamNormalized(id("gain")), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Offsets, TestGainOffset,
                         ::testing::Values(OffsetCase{44100.0, 64, 64, 0}, OffsetCase{44100.0, 64, 64, 37},
                                           OffsetCase{48000.0, 513, 513, 512}, OffsetCase{96000.0, 7, 7, 3},
                                           OffsetCase{192000.0, 4096, 1000, 999},
                                           // 200 frames in a host block announced as 64 at most
                                           OffsetCase{48000.0, 64, 200, 150}),
                         [](const ::testing::TestParamInfo<OffsetCase>& p) {
                           return std::to_string(static_cast<int>(p.param.rate)) + "Hz_max" +
                                  std::to_string(p.param.max_block) + "_frames" + std::to_string(p.param.frames) +
                                  "_at" + std::to_string(p.param.offset);
                         });

TEST_F(TestGainBundle, LatencyFromTheParameterIsReportedWithARestart) {
  ASSERT_EQ(instance_->controller()->setParamNormalized(id("latency"), 64.0 / 4096.0), abi::kResultOk);
  ASSERT_TRUE(instance_->activate(48000.0, 256));
  EXPECT_TRUE(instance_->handler().saw_restart(abi::kLatencyChanged));
  EXPECT_EQ(instance_->processor()->getLatencySamples(), 64u);

  // A restored state with another latency re-initializes the product at once.
  instance_->handler().restarts.clear();
  const std::string chunk = instance_->get_state();
  const std::string key = R"("latency":{"i32":64})";
  const auto at = chunk.find(key);
  ASSERT_NE(at, std::string::npos) << chunk;
  std::string changed = chunk;
  changed.replace(at, key.size(), R"("latency":{"i32":128})");
  ASSERT_EQ(instance_->set_state(changed), abi::kResultOk);
  EXPECT_TRUE(instance_->handler().saw_restart(abi::kLatencyChanged));
  EXPECT_EQ(instance_->processor()->getLatencySamples(), 128u);

  // Asking again without a change tells the host nothing new.
  instance_->handler().restarts.clear();
  ASSERT_EQ(instance_->set_state(changed), abi::kResultOk);
  EXPECT_FALSE(instance_->handler().saw_restart(abi::kLatencyChanged));
}

TEST_F(TestGainBundle, StateChunkIsThePluginStateJson) {
  ASSERT_EQ(instance_->controller()->setParamNormalized(id("polarity"), 1.0), abi::kResultOk);
  const std::string chunk = instance_->get_state();
  EXPECT_EQ(chunk.rfind(R"({"version":"0.6.1","params":{)", 0), 0u) << chunk;
  EXPECT_NE(chunk.find(R"("polarity":{"string":"inverted"})"), std::string::npos) << chunk;
  EXPECT_NE(chunk.find(R"("editor-state")"), std::string::npos) << chunk;
}

}  // namespace
}  // namespace brimholt::vst3
