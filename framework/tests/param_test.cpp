#include <cmath>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "framework/plugin/params.h"

namespace brimholt::plugin {
namespace {

struct RangeCase {
  FloatRange range;
  float plain;
  float normalized;
};

TEST(FloatRange, PlainAndNormalisedAtEndsAndMiddle) {
  const RangeCase cases[] = {
      {FloatRange::linear(-24, 24), -24, 0.0f},
      {FloatRange::linear(-24, 24), 0, 0.5f},
      {FloatRange::linear(-24, 24), 24, 1.0f},
      {FloatRange::skewed(10, 22000, 0.25f), 10, 0.0f},
      {FloatRange::skewed(10, 22000, 0.25f), 22000, 1.0f},
      // ((1000 - 10) / 21990)^0.25
      {FloatRange::skewed(10, 22000, 0.25f), 1000, static_cast<float>(std::pow(990.0 / 21990.0, 0.25))},
      {FloatRange::skewed(0.05f, 18, 0.3f), 0.05f, 0.0f},
      {FloatRange::skewed(0.05f, 18, 0.3f), 18, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.range.normalize(c.plain), c.normalized, 1e-6f) << c.plain;
    EXPECT_NEAR(c.range.unnormalize(c.normalized), c.plain, std::abs(c.plain) * 1e-5f + 1e-5f) << c.plain;
  }
  // Values outside the range clamp; NaN reads as the minimum.
  EXPECT_EQ(FloatRange::linear(-24, 24).normalize(100.0f), 1.0f);
  EXPECT_EQ(FloatRange::linear(-24, 24).normalize(NAN), 0.0f);
  EXPECT_EQ(FloatRange::linear(-24, 24).unnormalize(2.0f), 24.0f);
}

TEST(FloatParam, TextRoundTrips) {
  FloatParam gain("Gain", 0.0f, FloatRange::linear(-24, 24));
  gain.with_unit(" dB");
  EXPECT_EQ(gain.normalized_value_to_string(0.5f, true), "0 dB");
  EXPECT_EQ(gain.normalized_value_to_string(0.75f, false), "12");
  for (float n : {0.0f, 0.3f, 0.5f, 1.0f}) {
    const auto back = gain.string_to_normalized_value(gain.normalized_value_to_string(n, true));
    ASSERT_TRUE(back);
    EXPECT_NEAR(*back, n, 1e-6f);
  }
  EXPECT_NEAR(*gain.string_to_normalized_value(" 6 dB "), 0.625f, 1e-6f);
  EXPECT_NEAR(*gain.string_to_normalized_value("+6"), 0.625f, 1e-6f);
  EXPECT_FALSE(gain.string_to_normalized_value("loud"));
  EXPECT_FALSE(gain.string_to_normalized_value("inf"));
  EXPECT_FALSE(gain.string_to_normalized_value(""));

  FloatParam freq("Freq", 1000.0f, FloatRange::skewed(10, 22000, 0.25f));
  // A skewed value goes through pow both ways, so the text is near, not always exact.
  EXPECT_NEAR(std::stof(freq.normalized_value_to_string(freq.default_normalized_value(), false)), 1000.0f, 0.01f);
  const auto n = freq.string_to_normalized_value("440");
  ASSERT_TRUE(n);
  EXPECT_NEAR(freq.preview_plain(*n), 440.0f, 0.01f);
}

TEST(FloatParam, StepsFollowTheNormalisedNudgeOrTheStepSize) {
  FloatParam gain("Gain", 0.0f, FloatRange::linear(-24, 24));
  EXPECT_NEAR(gain.next_step(0.0f, false), 0.48f, 1e-5f);
  EXPECT_NEAR(gain.previous_step(0.0f, true), -0.048f, 1e-5f);
  EXPECT_EQ(gain.next_step(24.0f, false), 24.0f);
  gain.with_step_size(1.0f);
  EXPECT_EQ(gain.next_step(0.0f, false), 1.0f);
  EXPECT_EQ(gain.previous_step(0.0f, true), -1.0f);
  EXPECT_EQ(gain.normalized_value_to_string(0.5f, false), "0");
}

TEST(FloatParam, PlainWritesKeepExactBits) {
  FloatParam q("Q", 0.707f, FloatRange::skewed(0.05f, 18, 0.3f));
  const float odd = 0.70710677f;
  q.set_plain_value(odd);
  EXPECT_EQ(q.value(), odd);
  q.set_plain_value(-5.0f);
  EXPECT_EQ(q.value(), 0.05f);
  EXPECT_FALSE(q.set_plain_value(NAN));
  EXPECT_EQ(q.value(), 0.05f);
}

TEST(IntAndBoolParam, TextAndSteps) {
  IntParam count("Count", 0, IntRange{0, 12});
  EXPECT_EQ(count.normalized_value_to_string(0.5f, false), "6");
  EXPECT_NEAR(*count.string_to_normalized_value("3"), 0.25f, 1e-6f);
  EXPECT_FALSE(count.string_to_normalized_value("3.5"));
  EXPECT_EQ(count.next_step(12.0f, false), 12.0f);
  EXPECT_EQ(count.previous_step(5.0f, true), 4.0f);
  EXPECT_EQ(count.step_count(), 12);

  BoolParam on("On", false);
  EXPECT_EQ(on.normalized_value_to_string(1.0f, true), "On");
  EXPECT_EQ(*on.string_to_normalized_value(" OFF "), 0.0f);
  EXPECT_EQ(*on.string_to_normalized_value("true"), 1.0f);
  EXPECT_FALSE(on.string_to_normalized_value("maybe"));
}

TEST(EnumParam, ParsesNamesCaseInsensitivelyAndIndices) {
  EnumParam mode("Mode", 1, {{"Low Cut", "low-cut"}, {"Bell", "bell"}, {"High Cut", "high-cut"}});
  EXPECT_TRUE(mode.has_stable_ids());
  EXPECT_EQ(mode.value(), 1);
  EXPECT_EQ(mode.normalized_value_to_string(1.0f, true), "High Cut");
  EXPECT_EQ(*mode.string_to_normalized_value("low cut"), 0.0f);
  EXPECT_EQ(*mode.string_to_normalized_value("HIGH CUT"), 1.0f);
  EXPECT_EQ(*mode.string_to_normalized_value("1"), 0.5f);
  EXPECT_FALSE(mode.string_to_normalized_value("3"));
  EXPECT_FALSE(mode.string_to_normalized_value("Notch"));
  EXPECT_EQ(mode.index_of_id("high-cut"), 2);
  EnumParam plain("Plain", 0, {{"A", ""}, {"B", "b"}});
  EXPECT_FALSE(plain.has_stable_ids());
}

class TwoParams : public Params {
 public:
  TwoParams(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {}
  std::vector<ParamEntry> param_map() override { return {{a_, &x, ""}, {b_, &y, ""}}; }
  BoolParam x{"X", false};
  BoolParam y{"Y", false};

 private:
  std::string a_, b_;
};

TEST(ParamMap, HostIdsAreFnv1aWithTheTopBitCleared) {
  // FNV-1a of "a" is 0xE40C292C.
  EXPECT_EQ(host_param_id("a"), 0xE40C292Cu & 0x7FFFFFFFu);
  TwoParams p("bypass", "delta");
  ParamMap map(p);
  EXPECT_EQ(map.host_id(0), host_param_id("bypass"));
  EXPECT_EQ(map.index_of_host_id(host_param_id("delta")), 1u);
  EXPECT_EQ(map.index_of(&p.y), 1u);
  EXPECT_FALSE(map.index_of_id("gain"));
}

TEST(ParamMapDeathTest, HostIdCollisionStopsTheProgram) {
  // Find two ids with the same 31-bit host id (a birthday search finds one quickly).
  std::unordered_map<std::uint32_t, std::string> seen;
  std::string first, second;
  for (int i = 0;; ++i) {
    std::string id = "p" + std::to_string(i);
    auto [it, inserted] = seen.emplace(host_param_id(id), id);
    if (!inserted) {
      first = it->second;
      second = id;
      break;
    }
  }
  TwoParams p(first, second);
  EXPECT_DEATH(ParamMap map(p), "same host id");
  TwoParams dup("gain", "gain");
  EXPECT_DEATH(ParamMap map(dup), "duplicate parameter id");
}

TEST(Params, PrefixEntriesNestsGroups) {
  BoolParam a("A", false), b("B", false);
  auto e = prefix_entries("b3_", "Band 3", {{"enable", &a, ""}, {"solo", &b, "Extra"}});
  EXPECT_EQ(e[0].id, "b3_enable");
  EXPECT_EQ(e[0].group, "Band 3");
  EXPECT_EQ(e[1].group, "Band 3/Extra");
}

}  // namespace
}  // namespace brimholt::plugin
