// The detailed compressor plug-in through the offline host (the same instance code the CLAP,
// VST3 and standalone wrappers drive), where its records can be read: the parameter rows and
// their ranges, the persisted editor size, what initialize and reset leave, the cells of a
// block, the history records, buffers it must not touch and block-size invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "framework/testing/kit/product_kit.h"
#include "framework/testing/offline_host.h"

namespace brimholt::lm7 {
namespace {

using testing::Channels;
using testing::OfflineHost;

// Both float accessors load dB cells that the plug-in publishes, so a test sees what the last
// processed block or reset left there.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  Lm7Plugin& lm7() { return plugin_as<Lm7Plugin>(); }
  float gain_reduction() { return lm7().gain_reduction()->db.load(); }
  float detector() { return lm7().detector()->db.load(); }
};

TEST(Lm7Params, RowsDefaultsAndEditorState) {
  Lm7Params p;
  const char* ids[] = {"sidechain_active",
                       "sidechain_eq",
                       "sidechain_filter_type",
                       "sidechain_freq",
                       "sidechain_q",
                       "sidechain_gain",
                       "sidechain_mix",
                       "threshold",
                       "ratio",
                       "attack",
                       "release",
                       "knee",
                       "lookahead",
                       "detection_mode",
                       "makeup",
                       "makeup_auto",
                       "mix",
                       "bypass",
                       "delta"};
  // Fatal on a mismatch, because the loop below indexes entries() by the length of ids and would
  // read past the end of a shorter list. The comparison is by position, so reordering rows fails
  // just as renaming them does.
  ASSERT_EQ(p.entries().size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(p.entries()[i].id, ids[i]) << i;
  EXPECT_EQ(p.detection_mode.value(), 1);
  EXPECT_EQ(p.sidechain_filter_type.value(), 1);
  EXPECT_EQ(p.sidechain_freq.value(), 80.0f);
  EXPECT_EQ(p.sidechain_q.value(), 0.71f);
  EXPECT_EQ(p.threshold.value(), -20.0f);
  EXPECT_EQ(p.ratio.value(), 4.0f);
  EXPECT_EQ(p.release.value(), 30.0f);
  EXPECT_EQ(p.knee.value(), 6.0f);
  EXPECT_EQ(p.lookahead.value(), 0);
  EXPECT_FALSE(p.sidechain_active.value());
  // Text that does not parse must leave the default size in place, and the well-formed state after
  // it must still be taken up.
  p.deserialize_fields({{"editor-state", "{not json"}});
  EXPECT_EQ(p.editor_state->size().width, 1600);
  EXPECT_EQ(p.editor_state->size().height, 900);
  p.deserialize_fields({{"editor-state", R"({"size": {"width": 1300, "height": 800}})"}});
  EXPECT_EQ(p.editor_state->size().width, 1300);
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(Lm7Params, SkewedRangesRoundTripAndSpreadTheLowEnd) {
  Lm7Params p;
  struct Case {
    const char* name;
    const plugin::FloatParam* param;
    float plain;
    float normalized;  // ((plain - min) / (max - min))^factor
  };
  // The quotients spell out each range: attack maps 1 ms to 0.9 / 999.9 because it runs from 0.1
  // to 1000, and the power 0.3 lifts that 0.0009 to about 0.12 of the travel. The -40 dB threshold
  // row has no exponent and lands exactly halfway.
  const Case cases[] = {
      {"ratio", &p.ratio, 4.0f, std::pow(3.0f / 29.0f, 0.5f)},
      {"attack", &p.attack, 1.0f, std::pow(0.9f / 999.9f, 0.3f)},
      {"release", &p.release, 30.0f, std::pow(25.0f / 4995.0f, 0.3f)},
      {"frequency", &p.sidechain_freq, 80.0f, std::pow(60.0f / 19980.0f, 0.25f)},
      {"top frequency", &p.sidechain_freq, 20000.0f, 1.0f},
      {"threshold (linear)", &p.threshold, -40.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float n = c.param->preview_normalized(c.plain);
    EXPECT_NEAR(n, c.normalized, 1e-6f);
    // The tolerance is relative plus absolute, as single-precision error grows with the value:
    // 20000 Hz may be off by about 2 Hz, 1 ms by only 0.0002 ms.
    EXPECT_NEAR(c.param->preview_plain(n), c.plain, std::fabs(c.plain) * 1e-4f + 1e-4f);
  }
  // Half the travel of the frequency knob lies below 1.3 kHz.
  EXPECT_LT(p.sidechain_freq.preview_plain(0.5f), 1300.0f);
}

TEST(Lm7Plugin, InitializeRatesTheEngineMeterRingAndLatency) {
  struct Case {
    float rate;
    std::uint32_t latency;
    std::uint32_t meter;
    float ring;
  };
  // The latency is ten milliseconds rounded to whole samples, so 22050 Hz gives 220.5 and then
  // 221. At 500 Hz that would be 5 samples, yet 10 is expected: the engine's latency stops
  // following the host rate down there, while the meter and the history still report 500.
  const Case cases[] = {{500.0f, 10, 500, 500.0f},
                        {22050.0f, 221, 22050, 22050.0f},
                        {44100.0f, 441, 44100, 44100.0f},
                        {96000.0f, 960, 96000, 96000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.latency(), c.latency);
    EXPECT_EQ(h.lm7().engine().latency(), c.latency);
    EXPECT_EQ(h.lm7().meter().sample_rate_hz(), c.meter);
    EXPECT_EQ(h.lm7().history()->sample_rate(), c.ring);
  }
}

TEST(Lm7Plugin, CellsOfABlockAZeroLengthBlockAndReset) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 4800));
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector(), -200.0f);
  h.set_param("detection_mode", 0);
  h.set_param("lookahead", 10);
  // At 200 Hz a period is 240 samples, so the block holds 20 whole periods and a sample falls
  // exactly on each crest.
  Channels loud = testing::sine(2, 4800, 200.0, 48000.0, 0.9);
  h.process(loud, 4800);
  EXPECT_LT(h.gain_reduction(), -3.0f);
  // With detection_mode 0 the detector must read the crest, 20 log10(0.9) or about -0.9 dB. An RMS
  // reading of the same sine would be 3 dB lower and miss the tolerance.
  EXPECT_NEAR(h.detector(), 20.0f * std::log10(0.9f), 0.05f);
  // The history takes one record per sample, so the index equals the samples processed since
  // activation.
  EXPECT_EQ(h.lm7().history()->write_index(), 4800u);
  Channels empty(2);
  // A block without samples puts the cells back to their idle values instead of holding the last
  // reading.
  h.process(empty, 0);
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector(), -200.0f);
  // Processing again moves the cells off their idle values; without it the checks after reset
  // would pass even if reset did nothing to them.
  h.process(loud, 4800);
  h.reset();
  EXPECT_EQ(h.gain_reduction(), 0.0f);
  EXPECT_EQ(h.detector(), -200.0f);
  EXPECT_EQ(h.lm7().history()->write_index(), 0u);
  EXPECT_EQ(h.lm7().engine().gain(), 1.0f);
}

TEST(Lm7Plugin, HistoryRecordsTheAlignedDryTheOutputAndTheGain) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 1024));
  h.set_param("threshold", -30);
  Channels in = testing::noise(2, 1024, 9, 0.5);
  // process writes its output over its input, so the dry signal has to be copied beforehand.
  const Channels dry = in;
  h.process(in, 1024);
  bx4::SignalHistory::Snapshot snap;
  ASSERT_TRUE(bx4::signal_history_read(*h.lm7().history(), snap));
  const std::size_t first = snap.size() - 1024;  // the block's first record
  for (std::size_t i = 0; i < 1024; ++i) {
    const bx4::SignalHistoryRecord& r = snap[first + i];
    // The latency is 480 samples at 48 kHz, so the recorded input is the delayed one: record 480
    // holds dry sample 0, and the records before it hold the silence the delay started with.
    ASSERT_EQ(r.input_left, i >= 480 ? dry[0][i - 480] : 0.0f) << i;
    ASSERT_EQ(r.input_right, i >= 480 ? dry[1][i - 480] : 0.0f) << i;
    ASSERT_EQ(r.output_left, in[0][i]) << i;
  }
  EXPECT_EQ(snap.back().gain, h.lm7().engine().gain());
  // Shows that the compressor was really working, since the equality above would also hold for an
  // idle gain of 1.
  EXPECT_LT(snap.back().gain, 1.0f);
}

TEST(Lm7Plugin, BuffersWithFewerThanTwoChannelsPassAndLeaveTheCells) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  h.set_param("threshold", -40);
  Channels stereo = testing::sine(2, 600, 300.0, 48000.0, 0.5);
  // The block is longer than the 512 samples given to activate; the write index of 600 checked at
  // the end shows that the whole of it was recorded.
  h.process(stereo, 600);
  const float reduction = h.gain_reduction();
  const float detector = h.detector();
  // A nonzero reduction is needed here, otherwise cells left alone could not be told from cells
  // put back to idle.
  ASSERT_LT(reduction, 0.0f);
  Channels mono = testing::noise(1, 300, 3, 0.5);
  Channels in = mono;
  mono[0][7] = std::nanf("");
  in[0][7] = 0.0f;  // what is not a normal number leaves as 0
  h.process(mono, 300);
  EXPECT_TRUE(testing::kit::same_bits(mono, in));
  // With no channel at all there is no buffer to touch, even though the call announces 64 samples.
  Channels none(0);
  h.process(none, 64);
  EXPECT_EQ(h.gain_reduction(), reduction);
  EXPECT_EQ(h.detector(), detector);
  // Neither the 300 mono samples nor the 64 without channels may add a record.
  EXPECT_EQ(h.lm7().history()->write_index(), 600u);
}

// One infinite sample used to hold the RMS sum infinite for a whole window (ten ms of
// silence) and the NaN after it to leave the window under-reading: a burst now reads as the
// same block with zeros in its place, on the main input and on the sidechain alike.
TEST(Lm7Plugin, NonFiniteBurstReadsAsZero) {
  Channels burst = testing::noise(2, 2048, 5, 0.5);
  Channels zeros = burst;
  Channels aux_burst = testing::noise(2, 2048, 6, 0.5);
  Channels aux_zeros = aux_burst;
  for (std::size_t i = 100; i < 160; ++i) {
    // Cycles through NaN, negative infinity and a subnormal while the channel alternates, so each
    // channel meets all three kinds. The sidechain burst comes 200 samples later on the opposite
    // channel, which keeps the two disturbances apart in time.
    const float bad = i % 3 == 0 ? std::nanf("") : i % 3 == 1 ? -INFINITY : 1e-39f;
    burst[i % 2][i] = bad;
    zeros[i % 2][i] = 0.0f;
    aux_burst[(i + 1) % 2][i + 200] = bad;
    aux_zeros[(i + 1) % 2][i + 200] = 0.0f;
  }
  Host a, b;
  // Both hosts get identical settings, leaving the burst as the only difference between them.
  for (Host* h : {&a, &b}) {
    ASSERT_TRUE(h->activate(48000.0f, 2048));
    h->set_param("sidechain_active", 1);
    h->set_param("sidechain_mix", 0.5f);
  }
  a.process(burst, 2048, {}, {}, {aux_burst});
  b.process(zeros, 2048, {}, {}, {aux_zeros});
  // Comparing bits also catches a NaN or a negative zero, which ordinary float comparison would
  // misjudge.
  EXPECT_TRUE(testing::kit::same_bits(burst, zeros)) << testing::kit::first_difference(burst, zeros).value_or("");
  EXPECT_EQ(a.gain_reduction(), b.gain_reduction());
  EXPECT_GT(a.gain_reduction(), -20.0f) << "the gain never collapses";
  EXPECT_EQ(a.detector(), b.detector());
}

TEST(Lm7Plugin, OutputDoesNotDependOnTheBlockSizeUnderAutomation) {
  const Channels in = testing::noise(2, 9000, 17, 0.6);
  const Channels aux = testing::sine(2, 9000, 90.0, 48000.0, 0.8);
  // Positions are sample offsets from the start, and many fall inside a block: the ratio change at
  // 300 lies within the 64-sample block 256..319, so it has to take effect mid-block to match the
  // other renders.
  const std::vector<testing::Automation> automation = {
      {0, "threshold", -35},
      {300, "ratio", 8},
      {500, "knee", 12},
      {700, "attack", 0.3f},
      {900, "release", 60},
      {1000, "lookahead", 4},
      {1200, "sidechain_active", 1},
      {1500, "sidechain_mix", 0.4f},
      {1600, "sidechain_gain", 6},
      {1800, "sidechain_eq", 1},
      {1900, "sidechain_freq", 400},
      {2000, "sidechain_q", 1.5f},
      {2100, "sidechain_filter_type", 2},
      {2400, "makeup", 9},
      {2600, "makeup_auto", 1},
      {3000, "mix", 0.3f},
      {3333, "bypass", 1},
      {3600, "bypass", 0},
      {4000, "delta", 1},
      {4500, "delta", 0},
      {5000, "detection_mode", 0},
      {5500, "detection_mode", 2},
      {6000, "sidechain_active", 0},
      {7000, "threshold", -10},
  };
  // Each render gets a fresh host, so no state carries over between block sizes. The check is
  // EXPECT_TRUE because ASSERT_TRUE returns without a value, which a lambda returning Channels
  // cannot do.
  auto render = [&](std::uint32_t block) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation, {}, {aux}).output;
  };
  const Channels whole = render(9000);
  // A block of 1 puts each event on a block boundary, while 7 and 513 cut the signal at uneven
  // places.
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    EXPECT_TRUE(testing::kit::same_bits(split, whole))
        << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

}  // namespace
}  // namespace brimholt::lm7
