// The noise suppressor plug-in through the offline host (the same instance code the CLAP,
// VST3 and standalone wrappers drive), where its records can be read: the Suppress texts, the
// rows and the persisted editor size, what initialize and reset leave, the gain-reduction
// cell and the signal history of a block, and buffers it must not touch.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_noise_suppressor/src/lib/noise_plugin.h"
#include "framework/testing/offline_host.h"

namespace brimholt::noise {
namespace {

using testing::Channels;
using testing::OfflineHost;

struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  NoiseSuppressorPlugin& noise() { return plugin_as<NoiseSuppressorPlugin>(); }
  float cell() { return noise().gain_reduction()->db.load(); }
  const SignalHistory& history() { return *noise().history(); }
};

TEST(NoiseParams, SuppressTexts) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  const Case cases[] = {{" off ", 0.0f},  {"OFF", 0.0f}, {"Off", 0.0f},    {"50", 0.5f}, {"50%", 0.5f}, {"50 %", 0.5f},
                        {" 100%%", 1.0f}, {"0", 0.0f},   {"12.5", 0.125f}, {"101", {}},  {"-1", {}},    {"", {}},
                        {"%", {}},        {"of", {}},    {"50 % x", {}},   {"inf", {}},  {"nan", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_suppress(c.text), c.value);
  }
  const std::pair<float, const char*> shown[] = {{0.0f, "Off"}, {0.0009f, "Off"}, {0.001f, "0%"},
                                                 {0.5f, "50%"}, {0.256f, "26%"},  {1.0f, "100%"}};
  for (const auto& [v, text] : shown) EXPECT_EQ(format_suppress(v), text) << v;
  // The host's text for the parameter is the same.
  NoiseSuppressorParams p;
  EXPECT_EQ(p.suppress.plain_value_to_string(0.5f, true), "50%");
  EXPECT_EQ(p.suppress.string_to_plain_value("25 %"), 0.25f);
}

TEST(NoiseParams, RowsAndEditorState) {
  NoiseSuppressorParams p;
  const char* ids[] = {"suppress", "mask_attack", "mask_release", "bypass", "delta"};
  ASSERT_EQ(p.entries().size(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(p.entries()[i].id, ids[i]);
  EXPECT_EQ(p.suppress.value(), 0.0f);
  EXPECT_EQ(p.mask_attack.value(), 1.0f);
  EXPECT_EQ(p.mask_release.value(), 180.0f);
  EXPECT_EQ(p.mask_attack.plain_value_to_string(1.0f, true), "1 ms");
  // Skewed by a factor of 0.25: the middle of the knob is well below the middle of the range.
  EXPECT_NEAR(p.mask_release.preview_plain(0.5f), 10.0f + 4990.0f * 0.0625f, 0.01f);
  p.deserialize_fields({{"editor-state", "{not json"}});
  EXPECT_EQ(p.editor_state->size().width, 1600);
  EXPECT_EQ(p.editor_state->size().height, 900);
  p.deserialize_fields({{"editor-state", R"({"size": {"width": 1300, "height": 800}})"}});
  EXPECT_EQ(p.editor_state->size().width, 1300);
  EXPECT_EQ(p.serialize_fields().size(), 1u);
}

TEST(NoisePlugin, InitializeRatesTheEngineHistoryMeterAndLatency) {
  struct Case {
    float rate;
    std::uint32_t latency;
    std::uint32_t meter;
  };
  const Case cases[] = {{22050.0f, 512, 22050}, {44100.0f, 1024, 44100}, {96000.0f, 2048, 96000}, {8.0f, 256, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    EXPECT_EQ(h.history().sample_rate(), 44100.0f) << "before the first initialize";
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.latency(), c.latency);
    EXPECT_EQ(h.noise().engine().frame_length(), c.latency);
    EXPECT_EQ(h.history().sample_rate(), c.rate);
    EXPECT_EQ(h.noise().meter().sample_rate_hz(), c.meter);
  }
}

TEST(NoisePlugin, RefusedMeterRateKeepsTheOldMeterButTheNewEngine) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  EXPECT_FALSE(h.activate(3'000'000.0f, 512)) << "no meter runs at 3 MHz";
  EXPECT_EQ(h.noise().meter().sample_rate_hz(), 48000u) << "the old meter stays";
  EXPECT_EQ(h.noise().engine().rate(), 384000.0f) << "the new engine, at its highest rate";
  EXPECT_EQ(h.latency(), 8192u);
  EXPECT_EQ(h.history().sample_rate(), 3'000'000.0f);
}

TEST(NoisePlugin, CellAndHistoryOfABlockAndAfterReset) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 4800));
  EXPECT_EQ(h.cell(), 0.0f);
  // Suppress off: no reduction, however noisy.
  Channels noise = testing::noise(2, 4800, 3, 0.3);
  h.process(noise, 4800);
  EXPECT_EQ(h.cell(), 0.0f);
  h.set_param("suppress", 1.0f);
  for (int block = 0; block < 30; ++block) {
    Channels more = testing::noise(2, 4800, 4 + static_cast<std::uint32_t>(block), 0.3);
    h.process(more, 4800);
  }
  EXPECT_LT(h.cell(), -10.0f) << "steady noise is pulled down";
  EXPECT_GE(h.cell(), -24.5f);
  EXPECT_EQ(h.history().write_index(), 31u * 4800u);

  // The newest record: aligned dry, output and the broadband gain of the last sample.
  SignalHistory::Snapshot snap;
  ASSERT_TRUE(bx4::signal_history_read(h.history(), snap));
  EXPECT_EQ(snap.back().gain, h.noise().engine().broadband_gain());
  EXPECT_EQ(snap.back().input_left, h.noise().engine().aligned_dry().left);

  // Reset: the cell to 0, the history as it was.
  const bx4::SignalHistoryRecord newest = snap.back();
  h.reset();
  EXPECT_EQ(h.cell(), 0.0f);
  EXPECT_EQ(h.history().write_index(), 31u * 4800u);
  ASSERT_TRUE(bx4::signal_history_read(h.history(), snap));
  EXPECT_EQ(snap.back().output_left, newest.output_left);
  EXPECT_EQ(snap.back().gain, newest.gain);
  // A zero-length block reads 0 dB.
  Channels empty(2);
  h.process(empty, 0);
  EXPECT_EQ(h.cell(), 0.0f);
}

TEST(NoisePlugin, MonoBufferPassesAndLeavesTheRecordsAlone) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  h.set_param("suppress", 1.0f);
  Channels stereo = testing::noise(2, 512, 5, 0.3);
  h.process(stereo, 512);
  Channels mono = testing::noise(1, 512, 6, 0.3);
  const Channels in = mono;
  h.process(mono, 512);
  EXPECT_EQ(mono, in);
  EXPECT_EQ(h.cell(), 0.0f);
  EXPECT_EQ(h.history().write_index(), 512u);
}

}  // namespace
}  // namespace brimholt::noise
