// The equaliser plug-in through the offline host (the same instance code the CLAP, VST3
// and standalone wrappers drive): identity, status, the shared records, bypass, lifecycle,
// odd buffers and block-size invariance. What every format must do is in eq_formats_test.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <bit>
#include <cmath>
#include <sstream>
#include <vector>

#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_eq/src/lib/eq_plugin.h"
#include "framework/plugin/log.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

using testing::Channels;
using testing::OfflineHost;

bool same_bits(const Channels& a, const Channels& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return false;
    for (std::size_t i = 0; i < a[c].size(); ++i)
      if (std::bit_cast<std::uint32_t>(a[c][i]) != std::bit_cast<std::uint32_t>(b[c][i])) return false;
  }
  return true;
}

struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  EqPlugin& eq() { return plugin_as<EqPlugin>(); }
};

TEST(EqPlugin, DeclaresItsIdentity) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.name, "Brimholt EQ");
  EXPECT_EQ(d.vendor, "Brimholt");
  EXPECT_EQ(d.url, "https://brimholt.audio");
  EXPECT_EQ(d.email, "support@brimholt.audio");
  EXPECT_EQ(d.version, "0.6.1");
  EXPECT_EQ(d.clap_id, "audio.brimholt.eq");
  EXPECT_EQ(d.clap_description,
            "Twelve-slot stereo dynamic equalizer with input/output spectra and calibrated amplitude distribution");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "equalizer"}));
  EXPECT_EQ(d.vst3_class_id, "BrimholtEq000000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|EQ");
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  EXPECT_EQ(d.audio_layouts[0].main_input_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].main_output_channels, 2u);
  EXPECT_TRUE(d.audio_layouts[0].aux_input_channels.empty());
  EXPECT_FALSE(d.midi_input);
}

TEST(EqPlugin, FreshInstanceAsksForNothingBeyondItsBlocks) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  const auto out = h.render(testing::noise(2, 9000, 1), 512);
  for (const auto& s : out.statuses) EXPECT_EQ(s.kind, plugin::ProcessStatus::Kind::Normal);
}

TEST(EqPlugin, EmptyBlockStillPublishesOffsetsAndTelemetry) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  const std::uint64_t before = h.eq().telemetry()->sequence();
  Channels empty(2);
  h.process(empty, 0);
  EXPECT_EQ(h.eq().telemetry()->sequence(), before + 2);
}

TEST(EqPlugin, BypassFadesOver5msAndTheCaptureRecordsTheFade) {
  Host h;
  h.set_param("active_bands_count", 3);
  h.set_param("b2_enable", 1);
  h.set_param("b2_gain", 9);
  h.set_param("b3_enable", 1);
  h.set_param("b3_gain", -7);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels warm = testing::noise(2, 4800, 2);
  h.process(warm, 4800);
  h.set_param("bypass", 1);
  const Channels in = testing::noise(2, 512, 3);
  Channels block = in;
  const std::uint64_t written = h.eq().capture()->write_count();
  h.process(block, 512);
  // The last steps of the fade may already round to the dry sample.
  for (int i = 0; i < 230; ++i) ASSERT_NE(block[0][i], in[0][i]) << "still fading at " << i;
  for (int i = 240; i < 512; ++i) ASSERT_EQ(block[0][i], in[0][i]) << "dry from the 241st frame, " << i;
  std::vector<CaptureFrame> frames(512);
  const auto r = h.eq().capture()->read_latest(frames);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->write_index, written + 512);
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(frames[i].input_left, in[0][i]);
    ASSERT_EQ(frames[i].output_left, block[0][i]);
    ASSERT_EQ(frames[i].output_right, block[1][i]);
    ASSERT_EQ(frames[i].gain, 1.0f);
  }
}

TEST(EqPlugin, InitializeAt96kThenResetStartsEverythingAfresh) {
  Host h;
  h.set_param("active_bands_count", 2);
  h.set_param("b2_enable", 1);
  h.set_param("b2_dynamic", 1);
  h.set_param("b2_threshold", -60);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels loud = testing::noise(2, 48000, 4);
  h.process(loud, 48000);
  EXPECT_NE(h.eq().dynamic_offsets()->load(1), 0.0f);
  EXPECT_FALSE(std::isnan(h.eq().readout()->momentary.load()));
  const std::uint64_t epoch = h.eq().capture()->epoch();

  ASSERT_TRUE(h.activate(96000.0f, 512));  // initialize, then reset
  EXPECT_EQ(h.eq().capture()->epoch(), epoch + 2);
  EXPECT_EQ(h.eq().capture()->sample_rate_hz(), 96000.0f);
  EXPECT_EQ(h.eq().meter().sample_rate_hz(), 96000u);
  EXPECT_EQ(h.eq().meter().frames_since_reset(), 0u);
  EXPECT_TRUE(std::isnan(h.eq().readout()->momentary.load()));
  EXPECT_EQ(h.eq().readout()->true_peak_max.load(), -INFINITY);
  for (std::size_t b = 0; b < 12; ++b) EXPECT_EQ(h.eq().dynamic_offsets()->load(b), 0.0f);
  const auto t = h.eq().telemetry()->read();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->output_gain_db, 0.0f);
  for (const auto& b : t->bands) EXPECT_EQ(b.sections, 0u);  // the cleared engine
  EXPECT_EQ(h.eq().engine().sample_rate_hz(), 96000.0f);
}

TEST(EqPlugin, InitializeAtAnImpossibleRateFailsAndKeepsTheOldMeter) {
  std::ostringstream log;
  plugin::set_log_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  const std::uint64_t epoch = h.eq().capture()->epoch();
  plugin::InitContext context;
  EXPECT_FALSE(h.eq().initialize(plugin::AudioLayout{}, {3'000'000.0f, 512}, context));
  plugin::set_log_sink(nullptr);
  EXPECT_NE(log.str().find("Failed to initialize OutputMeter: NoMem"), std::string::npos) << log.str();
  EXPECT_EQ(h.eq().meter().sample_rate_hz(), 48000u);
  EXPECT_EQ(h.eq().engine().sample_rate_hz(), 48000.0f);
  EXPECT_EQ(h.eq().capture()->epoch(), epoch);
  EXPECT_EQ(h.eq().capture()->sample_rate_hz(), 48000.0f);
  Channels block = testing::noise(2, 256, 6);
  const Channels in = block;
  h.process(block, 256);
  EXPECT_TRUE(same_bits(block, in));  // still running as before
}

TEST(EqPlugin, CaptureKeepsNonFiniteInputAsZero) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels block = testing::noise(2, 64, 7);
  block[0][10] = std::nanf("");
  block[1][20] = -INFINITY;
  h.process(block, 64);
  std::vector<CaptureFrame> frames(64);
  ASSERT_TRUE(h.eq().capture()->read_latest(frames));
  EXPECT_EQ(frames[10].input_left, 0.0f);
  EXPECT_EQ(frames[20].input_right, 0.0f);
  EXPECT_EQ(frames[10].output_left, 0.0f);
  EXPECT_EQ(frames[11].input_left, block[0][11]);
}

TEST(EqPlugin, MeterPublishesAsIfFedOneFrameAtATime) {
  Host h;
  h.set_param("active_bands_count", 4);
  for (int n = 1; n <= 4; ++n) h.set_param("b" + std::to_string(n) + "_enable", 1);
  h.set_param("b3_gain", 8);
  ASSERT_TRUE(h.activate(48000.0f, 1024));
  auto readout = std::make_shared<core::MeterReadout>();
  auto reference = std::move(core::OutputMeter::create(48000, 2, readout)).value();
  const Channels in = testing::noise(2, 48000 * 4 + 123, 8, 0.5);
  const auto out = h.render(in, 1000);
  for (std::size_t i = 0; i < in[0].size(); ++i) {
    const std::span<const float> frame[2] = {{&out.output[0][i], 1}, {&out.output[1][i], 1}};
    (void)reference.process(frame);
  }
  const core::MeterReadout& got = *h.eq().readout();
  EXPECT_EQ(got.elapsed_seconds.load(), readout->elapsed_seconds.load());
  EXPECT_EQ(got.momentary.load(), readout->momentary.load());
  EXPECT_EQ(got.integrated.load(), readout->integrated.load());
  EXPECT_EQ(got.true_peak_left.load(), readout->true_peak_left.load());
  EXPECT_EQ(got.true_peak_max.load(), readout->true_peak_max.load());
  EXPECT_EQ(h.eq().meter().frames_since_reset(), in[0].size());
}

TEST(EqPlugin, OutputDoesNotDependOnTheBlockSize) {
  const Channels in = testing::noise(2, 6000, 9);
  const std::vector<testing::Automation> automation = {
      {0, "active_bands_count", 6}, {0, "b1_enable", 1},  {0, "b1_slope", 2},       {0, "b2_enable", 1},
      {0, "b3_enable", 1},          {0, "b3_dynamic", 1}, {0, "b3_threshold", -40}, {0, "b4_enable", 1},
      {700, "b3_freq", 3000},       {900, "b4_gain", 9},  {1500, "output", -4},     {2222, "b5_enable", 1},
      {2222, "b5_solo", 1},         {3000, "b5_solo", 0}, {3100, "bypass", 1},      {3500, "bypass", 0},
      {3600, "delta", 1},           {4100, "delta", 0},   {4500, "b1_slope", 1},    {5000, "active_bands_count", 2},
  };
  auto render = [&](std::uint32_t block) {
    Host h;
    EXPECT_TRUE(h.activate(48000.0f, 1024));
    return h.render(in, block, automation).output;
  };
  const Channels whole = render(6000);
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) EXPECT_TRUE(same_bits(render(block), whole)) << block;
}

}  // namespace
}  // namespace brimholt::eq
