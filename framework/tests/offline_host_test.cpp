#include "framework/testing/offline_host.h"

#include <cmath>

#include <gtest/gtest.h>

#include "framework/tests/test_product/test_gain.h"

namespace brimholt::testing {
namespace {

float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

TEST(OfflineHost, BlockSizesAndChannelCounts) {
  struct Case {
    std::uint32_t channels;
    std::uint32_t samples;
  };
  const Case cases[] = {{2, 0}, {2, 1}, {2, 8192}, {0, 0}, {0, 64}, {1, 64}, {1, 0}};
  for (const auto& c : cases) {
    OfflineHost host(plugin::product_description());
    host.set_param("gain", -6.0f);
    ASSERT_TRUE(host.activate(48000.0f, 8192));
    Channels buf = noise(c.channels, c.samples, 7);
    const Channels in = buf;
    host.process(buf, c.samples);
    for (std::uint32_t ch = 0; ch < c.channels; ++ch)
      for (std::uint32_t i = 0; i < c.samples; ++i) ASSERT_FLOAT_EQ(buf[ch][i], in[ch][i] * db_to_gain(-6.0f));
    auto& probe = *host.plugin_as<test_product::TestGainPlugin>().probe();
    EXPECT_EQ(probe.blocks.load(), 1u);
    EXPECT_EQ(probe.frames.load(), c.samples);
  }
}

TEST(OfflineHost, AutomationLandsSampleAccurately) {
  OfflineHost host(plugin::product_description());
  host.param("gain").set_plain_value(0.0f);
  host.param("bypass").set_plain_value(0.0f);
  ASSERT_TRUE(host.activate(48000.0f, 64));
  // Polarity is not smoothed: a flip at sample 100 shows exactly there, whatever the block size.
  const Channels input = Channels(2, std::vector<float>(256, 0.5f));
  for (std::uint32_t block : {1u, 7u, 64u, 256u}) {
    host.reset();
    host.param("polarity").set_plain_value(0.0f);
    const auto result = host.render(input, block, {{100, "polarity", 1.0f, false}, {200, "polarity", 0.0f, false}});
    for (std::size_t i = 0; i < 256; ++i) {
      const float expected = (i >= 100 && i < 200) ? -0.5f : 0.5f;
      ASSERT_EQ(result.output[0][i], expected) << "block " << block << " sample " << i;
    }
  }
}

TEST(OfflineHost, BlockSplittingDoesNotChangeTheOutput) {
  const Channels input = noise(2, 3000, 3);
  const std::vector<Automation> automation = {{0, "gain", 6.0f, false}, {1500, "gain", -12.0f, false}};
  Channels reference;
  for (std::uint32_t block : {3000u, 1u, 7u, 64u, 513u}) {
    OfflineHost host(plugin::product_description());
    ASSERT_TRUE(host.activate(44100.0f, 3000));
    const auto out = host.render(input, block, automation).output;
    if (reference.empty()) {
      reference = out;
    } else {
      ASSERT_EQ(out, reference) << "block " << block;
    }
  }
}

TEST(OfflineHost, NotesTransportAndAux) {
  OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 128));
  plugin::Transport t;
  t.tempo = 97.5;
  t.playing = true;
  std::vector<plugin::NoteEvent> notes = {{plugin::NoteEvent::Type::NoteOn, 10, 0, 36, 1.0f, -1},
                                          {plugin::NoteEvent::Type::NoteOff, 500, 0, 36, 0.0f, -1}};
  std::vector<Channels> aux = {Channels(2, std::vector<float>(40, 0.25f))};
  Channels buf = silence(2, 128);
  host.process(buf, 128, {}, notes, aux, t);
  auto& probe = *host.plugin_as<test_product::TestGainPlugin>().probe();
  EXPECT_EQ(probe.notes_on.load(), 1u);
  EXPECT_EQ(probe.notes_off.load(), 1u);
  EXPECT_EQ(probe.last_note_timing.load(), 127);  // past the end: delivered at the last sample
  EXPECT_EQ(probe.aux_frames.load(), 40u);        // aux shorter than the block stays short
  EXPECT_EQ(probe.last_tempo_milli.load(), 97500);
}

TEST(OfflineHost, InitializeFailureIsReported) {
  OfflineHost host(plugin::product_description());
  EXPECT_FALSE(host.activate(3.0e6f, 512));
  EXPECT_TRUE(host.activate(96000.0f, 512));
  EXPECT_EQ(host.instance().buffer_config().sample_rate, 96000.0f);
}

}  // namespace
}  // namespace brimholt::testing
