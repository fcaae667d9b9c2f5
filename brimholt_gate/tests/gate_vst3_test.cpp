// The gate through its built VST3 bundle, as a host loads it: class id, subcategories, buses
// and parameters, and every shared scenario (stored state, main and sidechain buses as a host
// wires them, a bypass point inside a block) at several block sizes, delivering what the
// per-sample model does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "brimholt_gate/tests/gate_scenarios.h"
#include "framework/plugin/params.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::gate {
namespace {

using vst3::test_host::BusBuffers;
using vst3::test_host::Instance;
using vst3::test_host::Module;
using vst3::test_host::ParameterChanges;
namespace abi = vst3::abi;

// Loads the built bundle afresh for each test and keeps the module alive in module_, because every
// instance that run creates comes out of it.
class GateVst3 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
    ASSERT_TRUE(module_) << error;
  }
  static abi::ParamID id(std::string_view string_id) { return plugin::host_param_id(string_id); }

  // Renders one scenario through an instance of its own, so nothing carries over from one block
  // size to the next. A function that returns a value cannot use the ASSERT macros, so a failed
  // creation is recorded and ends in an empty result.
  scenarios::Channels run(const scenarios::Scenario& s, std::uint32_t block) {
    std::string error;
    auto instance = Instance::create(*module_, &error);
    EXPECT_TRUE(instance) << error;
    if (!instance) return {};
    // The stored state goes in before activation, so the first block already runs with the
    // scenario's settings.
    const std::string state = scenarios::state_json(s);
    EXPECT_EQ(instance->set_state(state), abi::kResultOk);
    EXPECT_TRUE(instance->activate(s.rate, static_cast<abi::int32>(block)));
    const std::size_t frames = s.main[0].size();
    scenarios::Channels out(s.main.size(), std::vector<float>(frames));
    for (std::size_t start = 0; start < frames; start += block) {
      // The last block is cut to what is left: 1500 frames in blocks of 512 run as 512, 512 and
      // 476.
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - start));
      auto slice = [&](const scenarios::Channels& c) {
        scenarios::Channels b;
        for (const auto& ch : c) b.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(start), ch.begin() + static_cast<std::ptrdiff_t>(start + n));
        return b;
      };
      BusBuffers buffers;
      buffers.inputs.push_back(slice(s.main));
      // A scenario without a sidechain signal passes the main bus alone.
      if (s.aux) buffers.inputs.push_back(slice(*s.aux));
      buffers.outputs.push_back(scenarios::Channels(s.main.size(), std::vector<float>(n, 0.0f)));
      ParameterChanges changes;
      // The change is sent only in the block that contains it, at an offset from that block's
      // start: frame 700 in blocks of 512 falls in the block starting at 512, at offset 188.
      if (s.bypass_from && *s.bypass_from >= start && *s.bypass_from < start + n) {
        changes.add(id("bypass"), static_cast<abi::int32>(*s.bypass_from - start), 1.0);
      }
      EXPECT_EQ(instance->process(buffers, n, &changes), abi::kResultOk);
      for (std::size_t c = 0; c < out.size(); ++c)
        std::copy(buffers.outputs[0][c].begin(), buffers.outputs[0][c].end(), out[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
  }

  std::unique_ptr<Module> module_;
};

TEST_F(GateVst3, ClassIdSubcategoriesBusesAndParameters) {
  abi::PClassInfo2 info{};
  ASSERT_NE(module_->factory2(), nullptr);
  ASSERT_EQ(module_->factory2()->getClassInfo2(0, &info), abi::kResultOk);
  // The first four bytes come reversed ("Brim" as "mirB") and the next two pairs swapped ("Ga" as
  // "aG", "te" as "et"); the last eight keep their order. The id has no terminator, hence the
  // explicit length of 16.
  EXPECT_EQ(std::string(info.cid, 16), "mirBaGet00000000");  // "BrimGate00000000" in COM GUID order
  EXPECT_STREQ(info.sub_categories, "Fx|Tools");
  EXPECT_STREQ(info.name, "Brimholt Gate");
  EXPECT_STREQ(info.vendor, "Brimholt");
  EXPECT_STREQ(info.version, "0.6.1");
  std::string error;
  auto instance = Instance::create(*module_, &error);
  ASSERT_TRUE(instance) << error;
  EXPECT_EQ(instance->parameters().size(), 10u);
  ASSERT_TRUE(instance->parameter("Hold ms"));
  // The two inputs are the main bus at index 0 and the sidechain at index 1, which is checked
  // below as an auxiliary bus.
  EXPECT_EQ(instance->component()->getBusCount(abi::kAudio, abi::kInput), 2);
  EXPECT_EQ(instance->component()->getBusCount(abi::kAudio, abi::kOutput), 1);
  EXPECT_EQ(instance->component()->getBusCount(abi::kEvent, abi::kInput), 0);
  abi::BusInfo side{};
  ASSERT_EQ(instance->component()->getBusInfo(abi::kAudio, abi::kInput, 1, side), abi::kResultOk);
  EXPECT_EQ(side.bus_type, abi::kAux);
  EXPECT_EQ(side.channel_count, 2);
  ASSERT_TRUE(instance->activate(48000.0, 512));
  EXPECT_EQ(instance->processor()->getLatencySamples(), 0u);
}

TEST_F(GateVst3, ScenariosMatchThePerSampleModel) {
  for (const auto& s : scenarios::all()) {
    if (s.offline_only) continue;
    SCOPED_TRACE(s.name);
    const scenarios::Channels expected = scenarios::model_output(s);
    for (std::uint32_t block : scenarios::kBlockSizes) {
      const scenarios::Channels out = run(s, block);
      // Bits are compared rather than a tolerance, and the assertion ends the test at the first
      // block size that differs.
      ASSERT_TRUE(scenarios::same_bits(out, expected))
          << "block " << block << ": " << scenarios::first_difference(out, expected);
    }
  }
}

}  // namespace
}  // namespace brimholt::gate
