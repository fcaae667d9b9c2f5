// The bus compressor plug-in through the offline host (the same instance code the CLAP, VST3
// and standalone wrappers drive), where its records can be read: the detector high-pass
// texts, the persisted editor size, what initialize and reset leave, the cells of a block,
// the sidechain's usability, buffers it must not touch and block-size invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "framework/testing/kit/product_kit.h"
#include "framework/testing/offline_host.h"

namespace brimholt::bx4 {
namespace {

using testing::Channels;
using testing::OfflineHost;

// Runs the whole plug-in in an offline host and reads back what it publishes beside the audio:
// gain reduction, detector peak, RMS level and the history ring. Most tests activate a host, set
// parameters by id, process buffers in place and then compare cells or samples. The cells keep
// their values between calls, so the order of process and reset decides what a later read sees.
// Two tests need no host and check the parameter texts and the saved editor state directly.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  Bx4Plugin& bx4() { return plugin_as<Bx4Plugin>(); }
  float gain_reduction() { return bx4().gain_reduction()->db.load(); }
  float detector_peak() { return bx4().level_cells()->detector_peak_db.load(); }
  float input_rms() { return bx4().level_cells()->input_rms_db.load(); }
};

TEST(Bx4Params, HighPassTexts) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Outer blanks and letter case are ignored, the unit is optional and at most one space may
  // precede it. A number is read as a frequency and not as a choice's index, so "4" is refused
  // while "0" means off.
  const Case cases[] = {{"130 Hz", 3}, {" 90HZ ", 2}, {"60 hz", 1},    {"OFF", 0}, {"0", 0},
                        {"130", 3},    {"60hz", 1},   {"60  hz", {}},  {"4", {}},  {"", {}},
                        {"  ", {}},    {"-1", {}},    {"90 Hz Hz", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sidechain_hpf_from_string(c.text), c.value);
  }
  // Formatting is more lenient than parsing: a value outside 0 to 3 reads as "Off".
  const std::pair<std::int32_t, const char*> names[] = {{0, "Off"},    {1, "60 Hz"}, {2, "90 Hz"},
                                                        {3, "130 Hz"}, {4, "Off"},   {-1, "Off"}};
  for (const auto& [v, text] : names) EXPECT_EQ(sidechain_hpf_to_string(v), text) << v;
}

TEST(Bx4Params, RowsAndEditorState) {
  Bx4Params p;
  const char* ids[] = {"sidechain_active", "sidechain_mix", "sidechain_hpf", "threshold", "ratio", "attack",
                       "release",          "makeup",        "mix",           "bypass",    "delta"};
  ASSERT_EQ(p.entries().size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(p.entries()[i].id, ids[i]);
  EXPECT_EQ(p.ratio.value(), 4.0f);
  EXPECT_EQ(p.release.value(), 100.0f);
  EXPECT_EQ(p.sidechain_mix.value(), 1.0f);
  // Text that cannot be parsed leaves the default size of 1600 by 900 in place.
  p.deserialize_fields({{"editor-state", "{not json"}});
  EXPECT_EQ(p.editor_state->size().width, 1600);
  EXPECT_EQ(p.editor_state->size().height, 900);
  p.deserialize_fields({{"editor-state", R"({"size": {"width": 1300, "height": 800}})"}});
  EXPECT_EQ(p.editor_state->size().width, 1300);
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(Bx4Plugin, InitializeRatesTheEngineMeterAndRing) {
  struct Case {
    float rate;
    float engine;
    std::uint32_t meter;
    float ring;
  };
  // At 500 Hz only the engine raises the rate, to its floor of 1000; the meter and the ring keep
  // the host's 500. The other two rates pass through unchanged.
  const Case cases[] = {
      {500.0f, 1000.0f, 500, 500.0f}, {22050.0f, 22050.0f, 22050, 22050.0f}, {96000.0f, 96000.0f, 96000, 96000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.bx4().engine().sample_rate(), c.engine);
    EXPECT_EQ(h.bx4().meter().sample_rate_hz(), c.meter);
    EXPECT_EQ(h.bx4().history()->sample_rate(), c.ring);
    EXPECT_EQ(h.latency(), 0u);
  }
}

TEST(Bx4Plugin, CellsOfABlockAndAfterReset) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector_peak(), -200.0f);
  h.set_param("threshold", -20);
  Channels loud = testing::sine(2, 4800, 200.0, 48000.0, 0.9);
  h.process(loud, 4800);
  EXPECT_LT(h.gain_reduction(), -3.0f);
  // With the sidechain off the detector hears the main input, whose peak of 0.9 is about -0.92 dB.
  EXPECT_NEAR(h.detector_peak(), 20.0f * std::log10(0.9f), 0.05f);
  // The bound is well under the sine's settled RMS of about -3.9 dB, because after 4800 samples
  // (100 ms) the slow average is still rising from zero.
  EXPECT_GT(h.input_rms(), -12.0f);
  EXPECT_EQ(h.bx4().history()->write_index(), 4800u);
  // A zero-length block: no reduction, no detector level; the RMS cells from the unchanged
  // averages.
  const float rms = h.input_rms();
  Channels empty(2);
  h.process(empty, 0);
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector_peak(), -200.0f);
  // Exact equality: a block without samples must not advance or decay the average.
  EXPECT_EQ(h.input_rms(), rms);
  h.reset();
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.input_rms(), -200.0f);
  EXPECT_EQ(h.bx4().history()->write_index(), 0u);
  EXPECT_EQ(h.bx4().engine().gain(), 1.0f);
  // Long silence floors the RMS cells at -200 dB, never -inf.
  Channels silence(2, std::vector<float>(48000, 0.0f));
  h.process(silence, 48000);
  EXPECT_EQ(h.input_rms(), -200.0f);
}

TEST(Bx4Plugin, SidechainIsUsedOnlyWhenBothChannelsCoverTheBlock) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;  // per aux channel
    bool used;
  };
  // Each channel has to reach the block's 512 samples on its own, so 512 and 511 fall back to the
  // main input, while unequal lengths beyond the block are fine.
  const Case cases[] = {
      {"whole pair", {512, 512}, true},
      {"second channel one sample short", {512, 511}, false},
      {"mono aux", {512}, false},
      {"longer than the block", {600, 700}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    ASSERT_TRUE(h.activate(48000.0f, 512));
    h.set_param("threshold", -20);
    h.set_param("sidechain_active", 1);
    Channels aux;
    for (std::size_t n : c.lengths) aux.push_back(std::vector<float>(n, 0.0f));  // a silent sidechain
    Channels main = testing::sine(2, 512, 200.0, 48000.0, 0.9);
    h.process(main, 512, {}, {}, {aux});
    // At SC mix 1 a silent, usable sidechain takes all detection; the fallback hears main.
    if (c.used) {
      // Exactly zero, not merely small: the main signal peaks far above the -20 dB threshold, so
      // any leak of it into the detector would show here.
      EXPECT_EQ(h.gain_reduction(), 0.0f);
      EXPECT_EQ(h.detector_peak(), -200.0f);
    } else {
      EXPECT_LT(h.gain_reduction(), -1.0f);
    }
  }
}

TEST(Bx4Plugin, BuffersWithFewerThanTwoChannelsPassAndLeaveTheCells) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // Makeup of 12 dB is a gain of about 4, so a mono buffer that went through the engine would
  // differ at once from its copy.
  h.set_param("makeup", 12);
  Channels stereo = testing::sine(2, 100, 300.0, 48000.0, 0.5);
  // This stereo block moves the RMS cell off its -200 dB floor, so the later comparison can tell
  // an untouched cell from a cleared one.
  h.process(stereo, 100);
  const float cell = h.gain_reduction();
  const float rms = h.input_rms();
  Channels mono = testing::noise(1, 300, 3, 0.5);
  // Copied before the NaN goes in, so it holds the expected output: the samples as they were, with
  // 0 at index 7.
  Channels in = mono;
  mono[0][7] = std::nanf("");
  in[0][7] = 0.0f;  // what is not a normal number leaves as 0
  h.process(mono, 300);
  EXPECT_TRUE(testing::kit::same_bits(mono, in));
  Channels none(0);
  h.process(none, 64);
  EXPECT_EQ(h.gain_reduction(), cell);
  EXPECT_EQ(h.input_rms(), rms);
  // Only the 100 stereo samples were recorded; neither the mono block nor the one without channels
  // adds to the ring.
  EXPECT_EQ(h.bx4().history()->write_index(), 100u);
}

// A burst of NaNs, infinities and subnormals is read as silence: output, cells and history are
// those of the same block with zeros in their place.
TEST(Bx4Plugin, NonFiniteBurstReadsAsZero) {
  Channels burst = testing::noise(2, 512, 5, 0.5);
  Channels zeros = burst;
  for (std::size_t i = 100; i < 160; ++i) {
    // The channel follows i % 2 and the kind of value i % 3, so over 60 samples each kind lands
    // ten times in each channel.
    burst[i % 2][i] = i % 3 == 0 ? std::nanf("") : i % 3 == 1 ? -INFINITY : 1e-39f;
    zeros[i % 2][i] = 0.0f;
  }
  Host a, b;
  ASSERT_TRUE(a.activate(48000.0f, 512));
  ASSERT_TRUE(b.activate(48000.0f, 512));
  a.process(burst, 512);
  b.process(zeros, 512);
  // The hosts process in place, so both buffers now hold outputs.
  EXPECT_TRUE(testing::kit::same_bits(burst, zeros));
  EXPECT_EQ(a.input_rms(), b.input_rms());
  EXPECT_EQ(a.detector_peak(), b.detector_peak());
  SignalHistory::Snapshot sa, sb;
  ASSERT_TRUE(signal_history_read(*a.bx4().history(), sa));
  ASSERT_TRUE(signal_history_read(*b.bx4().history(), sb));
  // A NaN never equals anything, itself included, so this also fails if one had been stored in the
  // ring.
  for (std::size_t i = 0; i < sa.size(); ++i) ASSERT_EQ(sa[i].input_left, sb[i].input_left) << i;
}

TEST(Bx4Plugin, OutputDoesNotDependOnTheBlockSizeUnderAutomation) {
  const Channels in = testing::noise(2, 9000, 17, 0.6);
  const Channels aux = testing::sine(2, 9000, 90.0, 48000.0, 0.8);
  // Most changes fall inside blocks for the larger sizes: 300 is sample 44 of the fifth block of
  // 64. Bypass stays on for 267 samples, long enough for its fade of about 240 to finish before it
  // turns back.
  const std::vector<testing::Automation> automation = {
      {0, "threshold", -15},
      {300, "ratio", 8},
      {700, "attack", 0.1f},
      {900, "release", 60},
      {1200, "sidechain_active", 1},
      {1500, "sidechain_mix", 0.4f},
      {1800, "sidechain_hpf", 2},
      {2400, "makeup", 9},
      {3000, "mix", 0.3f},
      {3333, "bypass", 1},
      {3600, "bypass", 0},
      {4000, "delta", 1},
      {4500, "delta", 0},
      {5000, "sidechain_hpf", 0},
      {6000, "sidechain_active", 0},
      {7000, "threshold", 10},
  };
  auto render = [&](std::uint32_t block) {
    // A fresh host for each render, so no filter, gain or fade state carries over from the
    // previous block size.
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation, {}, {aux}).output;
  };
  const Channels whole = render(9000);
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    // Bit equality rather than a tolerance, so changes have to take effect on the same sample and
    // state has to cross block edges exactly.
    EXPECT_TRUE(testing::kit::same_bits(split, whole))
        << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

}  // namespace
}  // namespace brimholt::bx4
