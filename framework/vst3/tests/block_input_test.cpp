#include "framework/vst3/block_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/plugin/plugin.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::vst3 {
namespace {

using test_host::EventList;
using test_host::ParameterChanges;

class BlockInputTest : public ::testing::Test {
 protected:
  plugin::PluginInstance instance_{plugin::product_description()};
  BlockInput input_{instance_.params()};
  abi::ParamID id(std::string_view s) const { return plugin::host_param_id(s); }
  std::uint32_t index(std::string_view s) const {
    return static_cast<std::uint32_t>(*instance_.params().index_of_id(s));
  }
};

TEST_F(BlockInputTest, PointsOfAllQueuesComeOutSortedByOffsetInArrivalOrderWithinAnOffset) {
  ParameterChanges changes;
  changes.add(id("gain"), 5, 0.1);
  changes.add(id("gain"), 9, 0.2);
  changes.add(id("tone"), 0, 0.3);
  changes.add(id("tone"), 9, 0.4);
  changes.add(0x7FFFFFFF, 1, 0.5);     // not ours
  changes.add(id("bypass"), -3, 1.0);  // before the block: at its start
  changes.add(id("flavour"), 2, std::nan(""));
  changes.add(id("polarity"), 4, 7.0);  // out of range: clamped
  const auto out = input_.read_changes(&changes);
  ASSERT_EQ(out.size(), 6u);
  const std::tuple<std::uint32_t, std::uint32_t, float> expected[] = {
      {0, index("tone"), 0.3f}, {0, index("bypass"), 1.0f}, {4, index("polarity"), 1.0f},
      {5, index("gain"), 0.1f}, {9, index("gain"), 0.2f},   {9, index("tone"), 0.4f},
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].offset, std::get<0>(expected[i])) << i;
    EXPECT_EQ(out[i].index, std::get<1>(expected[i])) << i;
    EXPECT_FLOAT_EQ(out[i].value, std::get<2>(expected[i])) << i;
    EXPECT_FALSE(out[i].plain);
  }
  EXPECT_TRUE(input_.read_changes(nullptr).empty());
}

TEST_F(BlockInputTest, TooManyPointsDropTheEarliestSoEveryParameterEndsAtItsLastValue) {
  ParameterChanges changes;
  const std::size_t capacity = input_.change_capacity();
  for (std::size_t i = 0; i < capacity + 100; ++i) {
    changes.add(id("gain"), static_cast<abi::int32>(i), static_cast<double>(i % 2));
  }
  changes.add(id("tone"), 3, 0.75);
  changes.add(id("flavour"), 4, 1.0);
  const auto out = input_.read_changes(&changes);
  ASSERT_EQ(out.size(), capacity);
  std::uint32_t last_gain_offset = 0;
  bool tone = false;
  bool flavour = false;
  for (const auto& c : out) {
    if (c.index == index("gain")) last_gain_offset = std::max(last_gain_offset, c.offset);
    tone = tone || (c.index == index("tone") && c.value == 0.75f);
    flavour = flavour || c.index == index("flavour");
  }
  EXPECT_EQ(last_gain_offset, capacity + 99);
  EXPECT_TRUE(tone);
  EXPECT_TRUE(flavour);
}

TEST_F(BlockInputTest, NotesKeepValidOnesOfTheNoteBusInTimeOrder) {
  EventList events;
  events.note_off(20, 60, 0.5f, 1, 7);
  events.note_on(3, 64, 0.8f, 0, 8);
  events.note_on(3, 65, 1.5f);  // velocity clamped
  events.note_on(4, -1);        // no key
  events.note_on(4, 128);
  events.note_on(4, 60, 1.0f, 16);        // no such channel
  events.note_on(5, 60, 1.0f, 0, -1, 1);  // another bus
  events.note_on(-5, 61);                 // before the block: at its start
  abi::Event data{};
  data.type = abi::Event::kDataEvent;
  events.addEvent(data);
  const auto notes = input_.read_notes(&events);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].timing, 0u);
  EXPECT_EQ(notes[0].note, 61);
  EXPECT_EQ(notes[1].timing, 3u);
  EXPECT_EQ(notes[1].note, 64);
  EXPECT_EQ(notes[1].voice_id, 8);
  EXPECT_FLOAT_EQ(notes[1].velocity, 0.8f);
  EXPECT_EQ(notes[2].note, 65);
  EXPECT_FLOAT_EQ(notes[2].velocity, 1.0f);
  EXPECT_EQ(notes[3].type, plugin::NoteEvent::Type::NoteOff);
  EXPECT_EQ(notes[3].timing, 20u);
  EXPECT_EQ(notes[3].channel, 1);
  EXPECT_EQ(notes[3].voice_id, 7);
}

TEST(ReadTransport, CarriesOnlyTheFieldsTheHostMarkedValid) {
  using C = abi::ProcessContext;
  abi::ProcessContext ctx{};
  ctx.project_time_samples = 4800;
  ctx.tempo = 128.0;
  ctx.time_sig_numerator = 7;
  ctx.time_sig_denominator = 8;
  ctx.project_time_music = 12.5;
  ctx.bar_position_music = 10.5;
  ctx.cycle_start_music = 4.0;
  ctx.cycle_end_music = 20.0;

  struct Case {
    abi::uint32 state;
    bool playing, tempo, signature, beats, bar, loop;
  };
  const Case cases[] = {
      {0, false, false, false, false, false, false},
      {C::kPlaying | C::kTempoValid, true, true, false, false, false, false},
      {C::kTimeSigValid | C::kProjectTimeMusicValid, false, false, true, true, false, false},
      {C::kBarPositionValid, false, false, false, false, true, false},
      {C::kCycleValid, false, false, false, false, false, false},  // a loop range that is off
      {C::kCycleValid | C::kCycleActive, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ctx.state = c.state;
    const plugin::Transport t = read_transport(&ctx, 48000.0f);
    EXPECT_EQ(t.sample_rate, 48000.0f);
    EXPECT_EQ(t.playing, c.playing);
    EXPECT_EQ(t.pos_samples, std::optional<std::int64_t>(4800));
    EXPECT_EQ(t.tempo.has_value(), c.tempo);
    EXPECT_EQ(t.time_sig_numerator.has_value(), c.signature);
    EXPECT_EQ(t.pos_beats.has_value(), c.beats);
    EXPECT_EQ(t.bar_start_beats.has_value(), c.bar);
    EXPECT_EQ(t.loop_start_beats.has_value(), c.loop);
    EXPECT_FALSE(t.pos_seconds.has_value()) << "nothing is derived";
    EXPECT_FALSE(t.bar_number.has_value());
  }
  ctx.state = C::kTempoValid;
  ctx.tempo = std::nan("");
  EXPECT_FALSE(read_transport(&ctx, 48000.0f).tempo.has_value());
  const plugin::Transport none = read_transport(nullptr, 44100.0f);
  EXPECT_FALSE(none.playing);
  EXPECT_FALSE(none.pos_samples.has_value());
}

}  // namespace
}  // namespace brimholt::vst3
