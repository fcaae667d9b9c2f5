#include "framework/plugin/state.h"

#include <bit>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "framework/plugin/instance.h"
#include "framework/plugin/log.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::plugin {
namespace {

class StateTest : public ::testing::Test {
 protected:
  PluginInstance instance{product_description()};
  test_product::TestGainParams& params() {
    return static_cast<test_product::TestGainPlugin&>(instance.plugin()).test_params();
  }
};

TEST_F(StateTest, JsonRoundTripIsBitExact) {
  params().gain.set_plain_value(-0.0f);
  params().tone.set_plain_value(1234.5678f);
  params().polarity.set_plain_value(1.0f);
  params().flavour.set_plain_value(2.0f);
  params().latency.set_plain_value(17.0f);
  params().bypass.set_plain_value(1.0f);
  params().editor_state->set_size({1234, 567});

  const PluginState before = instance.get_state();
  const std::string json = state_to_json(before);
  // Keys in the written order: version, params, fields; params and fields by key.
  EXPECT_LT(json.find("\"version\""), json.find("\"params\""));
  EXPECT_LT(json.find("\"params\""), json.find("\"fields\""));
  EXPECT_LT(json.find("\"bypass\""), json.find("\"tone\""));
  EXPECT_NE(json.find("\"gain\":{\"f32\":-0.0}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"polarity\":{\"string\":\"inverted\"}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"flavour\":{\"i32\":2}"), std::string::npos) << json;

  PluginInstance fresh(product_description());
  ASSERT_TRUE(fresh.load_state(json));
  const PluginState after = fresh.get_state();
  EXPECT_TRUE(after.identical(before));
  EXPECT_EQ(state_to_json(after), json);
  const auto& g = static_cast<test_product::TestGainPlugin&>(fresh.plugin()).test_params().gain;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(g.value()), std::bit_cast<std::uint32_t>(-0.0f));
}

TEST_F(StateTest, CorruptOrTruncatedChunksLeaveTheStateUntouched) {
  params().gain.set_plain_value(6.0f);
  const std::string good = instance.save_state();
  const std::string cases[] = {
      "",
      "not json",
      good.substr(0, good.size() / 2),
      good + "{}",
      R"({"version":"0.6.1","params":[]})",
      R"({"version":"0.6.1","params":{"gain":{"f32":"loud"}}})",
      R"({"version":"0.6.1","params":{"gain":{"f32":1,"i32":2}}})",
      R"({"version":"0.6.1","fields":{"editor-state":7}})",
      R"([1,2,3])",
  };
  for (const auto& chunk : cases) {
    std::string error;
    EXPECT_FALSE(instance.load_state(chunk, &error)) << chunk;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(instance.save_state(), good) << chunk;
  }
}

TEST_F(StateTest, UnknownIdsIgnoredMissingIdsKeptWrongTypesIgnoredRangesClamped) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  set_log_sink(sink);
  logger().set_level(spdlog::level::debug);

  params().tone.set_plain_value(440.0f);
  const char* chunk = R"({"version":"0.6.1","params":{"gain":{"f32":100.0},"latency":{"f32":3.0},)"
                      R"("nonexistent":{"bool":true},"polarity":{"string":"sideways"}},"fields":{}})";
  ASSERT_TRUE(instance.load_state(chunk));
  ASSERT_TRUE(instance.load_state(chunk));
  EXPECT_EQ(params().gain.value(), 24.0f);   // clamped
  EXPECT_EQ(params().tone.value(), 440.0f);  // missing: kept
  EXPECT_EQ(params().latency.value(), 0);    // wrong type: ignored
  EXPECT_EQ(params().polarity.value(), 0);   // unknown variant id: ignored

  set_log_sink(nullptr);
  logger().set_level(spdlog::level::info);
  const std::string text = log.str();
  auto count = [&text](const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("unknown parameter id 'nonexistent'"), 1u) << text;
  EXPECT_EQ(count("wrong type for parameter 'latency'"), 1u) << text;
}

TEST_F(StateTest, RestoreReinitializesAnActiveInstance) {
  ASSERT_TRUE(instance.initialize(instance.description().audio_layouts.front(), {48000.0f, 256}));
  instance.reset();
  auto& probe = *static_cast<test_product::TestGainPlugin&>(instance.plugin()).probe();
  const auto inits = probe.initializes.load();
  const auto resets = probe.resets.load();
  params().latency.set_plain_value(64.0f);
  const std::string json = instance.save_state();
  ASSERT_TRUE(instance.load_state(json));
  EXPECT_EQ(probe.initializes.load(), inits + 1);
  EXPECT_EQ(probe.resets.load(), resets + 1);
  EXPECT_EQ(instance.latency_samples(), 64u);
}

TEST_F(StateTest, FieldsRestoreAfterParameters) {
  PluginState s = instance.get_state();
  s.fields["editor-state"] = R"({"size":{"width":800,"height":600}})";
  instance.set_state_from_gui(s);
  EXPECT_EQ(params().editor_state->size(), (EditorSize{800, 600}));
  // A field that does not parse keeps the previous size.
  s.fields["editor-state"] = "{";
  instance.set_state_from_gui(s);
  EXPECT_EQ(params().editor_state->size(), (EditorSize{800, 600}));
}

}  // namespace
}  // namespace brimholt::plugin
