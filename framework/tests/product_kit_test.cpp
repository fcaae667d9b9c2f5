// The product test kit on the framework's test product, through the offline host, its .clap
// and its VST3 bundle: the kit's rows, and rows of the product's own that show each driver
// hands over what a scenario puts in a block (parameter events at their frame, plain values
// of enums, state, notes, aux input and transport).
#include <gtest/gtest.h>

#include <cmath>

#include "framework/testing/kit/product_kit.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::test_product {
namespace {

namespace kit = testing::kit;
using kit::Format;

constexpr std::uint32_t kFrames = 1024;

testing::Channels constant(std::uint32_t channels, float value) {
  return testing::Channels(channels, std::vector<float>(kFrames, value));
}

void gain_event_lands_at_its_frame(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, kFrames));
  kit::Block b(constant(2, 0.5f));
  b.params.push_back({300, "gain", -6.0});
  ASSERT_TRUE(d.process(b));
  for (std::uint32_t i = 0; i < 300; ++i) ASSERT_EQ(b.main[0][i], 0.5f) << "before the event, frame " << i;
  for (std::uint32_t i = 300; i < kFrames; ++i) ASSERT_LT(b.main[1][i], 0.5f) << "from the event on, frame " << i;
  EXPECT_GT(b.main[0][301], b.main[0][kFrames - 1]) << "the gain glides";
  EXPECT_NEAR(*d.value("gain"), -6.0, 1e-4);
}

void enum_setting_takes_its_plain_value(kit::Driver& d) {
  d.set({{"polarity", 1}});
  ASSERT_TRUE(d.activate(48000.0, kFrames));
  kit::Block b(testing::noise(2, kFrames, 3));
  const testing::Channels in = b.main;
  ASSERT_TRUE(d.process(b));
  for (std::uint32_t i = 0; i < kFrames; ++i) ASSERT_EQ(b.main[0][i], -in[0][i]) << i;
  EXPECT_EQ(d.value("polarity"), 1.0);
  EXPECT_FALSE(d.value("no_such_parameter"));
}

void state_comes_back(kit::Driver& d) {
  d.set({{"gain", 3.5}, {"flavour", 2}});
  const std::string saved = d.save_state();
  ASSERT_FALSE(saved.empty());
  d.set({{"gain", 0.0}, {"flavour", 0}});
  ASSERT_TRUE(d.load_state(saved));
  EXPECT_NEAR(*d.value("gain"), 3.5, 1e-4);
  EXPECT_EQ(d.value("flavour"), 2.0);
  EXPECT_FALSE(d.load_state("{ not a state"));
  EXPECT_NEAR(*d.value("gain"), 3.5, 1e-4);
}

void notes_aux_and_transport_reach_the_product(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, kFrames));
  kit::Block b(testing::noise(2, kFrames, 4));
  const testing::Channels in = b.main;
  b.aux.push_back(testing::noise(2, kFrames, 5));
  b.notes.push_back({plugin::NoteEvent::Type::NoteOn, 10, 0, 60, 0.8f, -1});
  b.notes.push_back({plugin::NoteEvent::Type::NoteOff, 100, 0, 60, 0.0f, -1});
  plugin::Transport t;
  t.playing = true;
  t.tempo = 120.0;
  t.pos_beats = 4.0;
  b.transport = t;
  b.params.push_back({50, "gain", 0.0});  // between the notes: events of both kinds in time order
  ASSERT_TRUE(d.process(b));
  EXPECT_TRUE(kit::same_bits(b.main, in));
  if (testing::OfflineHost* host = d.offline()) {
    const TestGainProbe& probe = *host->plugin_as<TestGainPlugin>().probe();
    EXPECT_EQ(probe.notes_on.load(), 1u);
    EXPECT_EQ(probe.notes_off.load(), 1u);
    EXPECT_EQ(probe.last_note_timing.load(), 100 - 50);  // in the sub-block from the gain event on
    EXPECT_EQ(probe.aux_frames.load(), kFrames);
    EXPECT_EQ(probe.last_tempo_milli.load(), 120000);
  }
}

const std::vector<kit::Scenario> kScenarios = {
    kit::transparent_when_neutral(),
    kit::bypass_crossfade({{"gain", 6}}, 0, 0),  // no fade: the bypass switches at once
    kit::impossible_rate_refused(),
    kit::mono_buffer_untouched(),
    kit::latency_reported(64, {{"latency", 64}}),
    {"GainEventLandsAtItsFrame", gain_event_lands_at_its_frame},
    {"EnumSettingTakesItsPlainValue", enum_setting_takes_its_plain_value},
    {"StateComesBack", state_comes_back},
    {"NotesAuxAndTransportReachTheProduct", notes_aux_and_transport_reach_the_product},
};

BRIMHOLT_PRODUCT_SCENARIOS(TestGainFormats, kScenarios);

}  // namespace
}  // namespace brimholt::test_product
