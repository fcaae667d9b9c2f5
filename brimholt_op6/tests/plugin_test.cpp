// The optical leveller plug-in through the offline host (the same instance code the CLAP,
// VST3 and standalone wrappers drive), where its records can be read: the rows and the
// persisted editor size, what initialize and reset leave, the cells of empty and mono blocks,
// the sidechain sample by sample, the default makeup and block-size invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brimholt_op6/src/lib/op6_plugin.h"
#include "framework/testing/kit/product_kit.h"
#include "framework/testing/offline_host.h"

namespace brimholt::op6 {
namespace {

using testing::Channels;
using testing::OfflineHost;

struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  Op6Plugin& op6() { return plugin_as<Op6Plugin>(); }
  float gain_reduction() { return op6().gain_reduction()->db.load(); }
  float detector_peak() { return op6().detector_peak()->db.load(); }
};

TEST(Op6Params, RowsAndEditorState) {
  Op6Params p;
  const char* ids[] = {"peak_reduction", "makeup_gain", "saturation",       "bypass",
                       "delta",          "limit_mode",  "external_detector"};
  const char* names[] = {"Peak Reduction", "Gain", "Warmth", "Bypass", "Delta", "Limit Mode", "External detector"};
  ASSERT_EQ(p.entries().size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(p.entries()[i].id, ids[i]);
    EXPECT_EQ(p.entries()[i].param->name(), names[i]);
  }
  EXPECT_EQ(p.makeup_gain.value(), 10.0f);
  EXPECT_EQ(p.makeup_gain.range().max, 40.0f);
  EXPECT_EQ(p.peak_reduction.value(), 0.0f);
  p.deserialize_fields({{"editor-state", "{not json"}});
  EXPECT_EQ(p.editor_state->size().width, 1600);
  EXPECT_EQ(p.editor_state->size().height, 900);
  p.deserialize_fields({{"editor-state", R"({"size": {"width": 1300, "height": 800}})"}});
  EXPECT_EQ(p.editor_state->size().width, 1300);
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(Op6Plugin, InitializeRatesTheEngineMeterAndRing) {
  struct Case {
    float rate;
    float engine;
    std::uint32_t meter;
    float ring;
  };
  const Case cases[] = {
      {500.0f, 1000.0f, 500, 500.0f}, {22050.0f, 22050.0f, 22050, 22050.0f}, {192000.0f, 192000.0f, 192000, 192000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.op6().engine().sample_rate(), c.engine);
    EXPECT_EQ(h.op6().meter().sample_rate_hz(), c.meter);
    EXPECT_EQ(h.op6().history()->sample_rate(), c.ring);
    EXPECT_EQ(h.latency(), 0u);
  }
}

// A fresh instance is not transparent: its 10 dB of makeup give 3.162 times the input, with
// the cell open.
TEST(Op6Plugin, DefaultMakeupAndAnOpenCell) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  const Channels in = testing::noise(2, 512, 3, 0.2);
  Channels out = in;
  h.process(out, 512);
  const float makeup = std::pow(10.0f, 10.0f / 20.0f);
  EXPECT_NEAR(makeup, 3.162f, 1e-3f);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(out[c][i], in[c][i] * makeup) << c << " " << i;
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_NEAR(h.detector_peak(), 20.0f * std::log10(0.2f), 0.1f);
  EXPECT_EQ(h.op6().history()->write_index(), 512u);
}

TEST(Op6Plugin, EmptyAndMonoBlocksPublishAnOpenCellAndSilence) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 4096));
  h.set_param("peak_reduction", 1);
  Channels loud = testing::sine(2, 2048, 200.0, 48000.0, 0.5);
  h.process(loud, 2048);
  ASSERT_LT(h.gain_reduction(), -6.0f);
  Channels empty(2);
  h.process(empty, 0);
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector_peak(), -200.0f);

  h.process(loud, 2048);
  Channels mono = testing::noise(1, 300, 3, 0.5);
  const Channels in = mono;
  h.process(mono, 300);
  EXPECT_TRUE(testing::kit::same_bits(mono, in)) << "untouched";
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector_peak(), -200.0f);
  EXPECT_EQ(h.op6().history()->write_index(), 4096u) << "nothing recorded";
}

// The smoothers keep time through a mono block: after 20 ms of mono audio a makeup change
// has arrived, where a stereo block straight after the change would still be gliding.
TEST(Op6Plugin, SmoothersMoveOnThroughAMonoBlock) {
  const Channels quiet = testing::noise(2, 64, 9, 0.01);
  auto first_sample_after = [&](bool mono_block) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 2048));
    h.set_param("makeup_gain", 30);
    if (mono_block) {
      Channels mono = testing::noise(1, 960, 4, 0.5);
      h.process(mono, 960);
    }
    Channels out = quiet;
    h.process(out, 64);
    return out[0][0] / quiet[0][0];
  };
  EXPECT_NEAR(first_sample_after(true), std::pow(10.0f, 30.0f / 20.0f), 1e-3f);
  EXPECT_LT(first_sample_after(false), 3.2f);
}

// With the external detector on, every sample that both aux channels reach is detected from
// the aux input; the rest hear silence and never fall back to the main input.
TEST(Op6Plugin, SidechainSampleBySample) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;  // per aux channel
    float last_detector;               // the detector level of the block's last sample
    bool reduced;
  };
  const Case cases[] = {
      {"whole pair", {512, 512}, 0.5f, true},
      {"second channel one sample short", {512, 511}, 0.0f, true},
      {"longer than the block", {600, 700}, 0.5f, true},
      {"mono aux", {512}, 0.0f, false},
      {"no aux", {}, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    ASSERT_TRUE(h.activate(48000.0f, 512));
    h.set_param("peak_reduction", 1);
    h.set_param("external_detector", 1);
    Channels aux;
    for (std::size_t n : c.lengths) aux.push_back(std::vector<float>(n, 0.5f));
    Channels main = testing::sine(2, 512, 200.0, 48000.0, 0.9);
    h.process(main, 512, {}, {}, aux.empty() ? std::vector<Channels>{} : std::vector<Channels>{aux});
    EXPECT_EQ(h.op6().engine().detector_level(), c.last_detector);
    if (c.reduced) {
      EXPECT_LT(h.gain_reduction(), -1.0f);
      EXPECT_NEAR(h.detector_peak(), 20.0f * std::log10(0.5f), 1e-4f);
    } else {
      EXPECT_EQ(h.gain_reduction(), 0.0f);
      EXPECT_EQ(h.detector_peak(), -200.0f);
    }
  }
}

TEST(Op6Plugin, ResetRestoresTheCells) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 4800));
  h.set_param("peak_reduction", 1);
  Channels loud = testing::sine(2, 4800, 200.0, 48000.0, 0.9);
  h.process(loud, 4800);
  ASSERT_LT(h.gain_reduction(), -6.0f);
  h.reset();
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector_peak(), -200.0f);
  EXPECT_EQ(h.op6().engine().gain(), 1.0f);
  EXPECT_EQ(h.op6().engine().envelope(), 0.0f);
  EXPECT_EQ(h.op6().engine().memory(), 0.0f);
  EXPECT_EQ(h.op6().history()->write_index(), 0u);
  EXPECT_EQ(h.op6().engine().sample_rate(), 48000.0f);
}

TEST(Op6Plugin, OutputDoesNotDependOnTheBlockSizeUnderAutomation) {
  const Channels in = testing::noise(2, 9000, 17, 0.6);
  const Channels aux = testing::sine(2, 9000, 90.0, 48000.0, 0.8);
  const std::vector<testing::Automation> automation = {
      {0, "peak_reduction", 0.7f},
      {300, "makeup_gain", 4},
      {700, "saturation", 0.5f},
      {1200, "limit_mode", 1},
      {1800, "external_detector", 1},
      {2400, "peak_reduction", 0.2f},
      {3333, "bypass", 1},
      {3600, "bypass", 0},
      {4000, "delta", 1},
      {4500, "delta", 0},
      {6000, "external_detector", 0},
      {7000, "limit_mode", 0},
  };
  auto render = [&](std::uint32_t block) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation, {}, {aux}).output;
  };
  const Channels whole = render(9000);
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    EXPECT_TRUE(testing::kit::same_bits(split, whole))
        << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

}  // namespace
}  // namespace brimholt::op6
