// Exact checks on the framework's test product through its built bundle: what the bundle
// reports must be what the product's description says, and its gain must change at the
// very sample a parameter point names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/plugin/params.h"
#include "framework/plugin/plugin.h"
#include "framework/vst3/tests/bundle_path.h"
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
    std::string error;
    module_ = Module::load(brimholt_vst3_bundle_path(), &error);
    ASSERT_TRUE(module_) << error;
    instance_ = Instance::create(*module_, &error);
    ASSERT_TRUE(instance_) << error;
  }

  static abi::ParamID id(std::string_view string_id) { return plugin::host_param_id(string_id); }

  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(TestGainBundle, ClassIdAndSidechainAsHostsSeeThem) {
  abi::PClassInfo info{};
  ASSERT_EQ(module_->factory()->getClassInfo(0, &info), abi::kResultOk);
  EXPECT_EQ(std::string(info.cid, 16), "mirBohtlTestGain");  // "BrimholtTestGain"
  abi::BusInfo bus{};
  ASSERT_EQ(instance_->component()->getBusInfo(abi::kAudio, abi::kInput, 1, bus), abi::kResultOk);
  EXPECT_EQ(to_utf8(bus.name, 128), "Sidechain");
  EXPECT_EQ(bus.bus_type, abi::kAux);
  // Mono is not declared.
  abi::SpeakerArrangement mono[] = {abi::speaker::kMono, abi::speaker::kMono};
  abi::SpeakerArrangement mono_out = abi::speaker::kMono;
  EXPECT_EQ(instance_->processor()->setBusArrangements(mono, 2, &mono_out, 1), abi::kResultFalse);
}

TEST_F(TestGainBundle, PlainValuesAndTextsGoThroughTheProductsRanges) {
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
  std::u16string nonsense = u"loud";
  EXPECT_EQ(ec->getParamValueByString(id("gain"), nonsense.data(), v), abi::kResultFalse);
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
