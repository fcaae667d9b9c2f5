// The null utility through its built VST3 bundle, as a host loads it: class id,
// subcategories, the buses with the reference's auxiliary input, and the shared scenario
// table with the reference on the aux bus (absent, one channel or two).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brimholt_null/src/lib/null_params.h"
#include "brimholt_null/tests/plugin_scenarios.h"
#include "framework/plugin/params.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::null {
namespace {

using vst3::test_host::BusBuffers;
using vst3::test_host::Instance;
using vst3::test_host::Module;
using vst3::test_host::ParameterChanges;
namespace abi = vst3::abi;

// The bundle is loaded on the first call and kept in a function-local static, so the tests here
// share one loaded module.
const Module& module() {
  static const std::unique_ptr<Module> m = [] {
    std::string error;
    auto loaded = Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *m;
}

// The normalised value a host sends for a plain value.
double normalized(const std::string& id, float plain) {
  // The map is built from params, so params is declared first and, as statics are destroyed in
  // reverse order, outlives it. Precondition: id names a parameter in the map, because the lookup
  // result is dereferenced directly.
  static NullParams params;
  static plugin::ParamMap map(params);
  return map.entry(*map.index_of_id(id)).param->preview_normalized(plain);
}

// Adapts one plugin instance to the interface the shared scenarios drive. Each driver owns its own
// instance, so nothing carries over between renders; run_scenario calls load_state, then activate,
// then process block by block.
class Vst3Driver final : public scenarios::Driver {
 public:
  Vst3Driver() {
    std::string error;
    instance_ = Instance::create(module(), &error);
    if (!instance_) ADD_FAILURE() << error;
  }
  bool load_state(const std::string& json) override {
    // A failed creation comes back as false here, and run_scenario stops on that before activate
    // or process would use the null instance.
    return instance_ && instance_->set_state(json) == abi::kResultOk;
  }
  bool activate(double rate, std::uint32_t max_block) override {
    return instance_->activate(rate, static_cast<abi::int32>(max_block));
  }
  scenarios::Channels process(const scenarios::Channels& main, const std::optional<scenarios::Channels>& aux,
                              std::uint32_t frames, const std::vector<scenarios::BlockChange>& changes) override {
    BusBuffers b;
    // Input bus 0 is the main signal and bus 1 the reference; without a reference just one bus is
    // passed. The output takes the main input's channel count, so a mono main gets a mono output
    // buffer.
    b.inputs.push_back(main);
    if (aux) b.inputs.push_back(*aux);
    b.outputs.push_back(scenarios::Channels(main.size(), std::vector<float>(frames, 0.0f)));
    ParameterChanges queue;
    // VST3 automation carries normalised values from 0 to 1, so plain values are converted first.
    // Offsets count from the start of this block.
    for (const auto& c : changes)
      queue.add(plugin::host_param_id(c.id), static_cast<abi::int32>(c.offset), normalized(c.id, c.plain));
    if (instance_->process(b, frames, &queue) != abi::kResultOk) ADD_FAILURE() << "process failed";
    return b.outputs[0];
  }
  std::uint32_t latency() override { return instance_->processor()->getLatencySamples(); }

 private:
  std::unique_ptr<Instance> instance_;
};

class NullVst3Scenarios : public ::testing::TestWithParam<scenarios::Scenario> {};

TEST_P(NullVst3Scenarios, Vst3) {
  EXPECT_TRUE(scenarios::run_scenario(GetParam(), [] { return std::make_unique<Vst3Driver>(); }));
}

// Scenario names become test names, so they have to be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, NullVst3Scenarios, ::testing::ValuesIn(scenarios::plugin_scenarios()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(NullVst3, ClassIdSubcategoriesAndBuses) {
  abi::PClassInfo2 info{};
  ASSERT_NE(module().factory2(), nullptr);
  ASSERT_EQ(module().factory2()->getClassInfo2(0, &info), abi::kResultOk);
  // The class id is 16 raw bytes with no terminator, hence the explicit length.
  EXPECT_EQ(std::string(info.cid, 16), "mirBuNll00000000");  // "BrimNull00000000" in COM GUID order
  EXPECT_STREQ(info.sub_categories, "Fx|Tools");
  EXPECT_STREQ(info.name, "Brimholt Null");

  std::string error;
  const auto instance = Instance::create(module(), &error);
  ASSERT_TRUE(instance) << error;
  EXPECT_EQ(instance->parameters().size(), 7u);
  abi::IComponent* c = instance->component();
  ASSERT_EQ(c->getBusCount(abi::kAudio, abi::kInput), 2);
  ASSERT_EQ(c->getBusCount(abi::kAudio, abi::kOutput), 1);
  abi::BusInfo main{}, aux{}, out{};
  c->getBusInfo(abi::kAudio, abi::kInput, 0, main);
  c->getBusInfo(abi::kAudio, abi::kInput, 1, aux);
  c->getBusInfo(abi::kAudio, abi::kOutput, 0, out);
  EXPECT_EQ(main.channel_count, 2);
  EXPECT_EQ(aux.channel_count, 2);
  EXPECT_EQ(aux.bus_type, abi::kAux);
  EXPECT_EQ(out.channel_count, 2);
  ASSERT_TRUE(instance->activate(48000.0, 512));
  EXPECT_EQ(instance->processor()->getLatencySamples(), 0u);
}

}  // namespace
}  // namespace brimholt::null
