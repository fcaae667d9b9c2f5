// MIDI from winmm into a period of the stream processor: the note messages winmm hands its
// callback reach the plug-in's process as note events, everything else is ignored, and a
// period holds no more notes than its capacity. The callback is fed directly: the test
// machine has no MIDI device.
#include "framework/standalone/winmm_midi_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/standalone/stream_processor.h"
#include "framework/standalone/tests/recording_plugin.h"

namespace brimholt::standalone {
namespace {

using testing::Recording;
using testing::recording_description;

// A short message as winmm packs it: status in the low byte, then the data bytes.
DWORD_PTR packed(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return static_cast<DWORD_PTR>(status) | static_cast<DWORD_PTR>(data1) << 8 | static_cast<DWORD_PTR>(data2) << 16;
}

void deliver(WinmmMidiInput& input, UINT message, DWORD_PTR param1) {
  WinmmMidiInput::callback(nullptr, message, reinterpret_cast<DWORD_PTR>(&input), param1, 0);
}

TEST(WinmmMidiInput, NotesReachTheProcessOfTheNextPeriod) {
  auto recording = std::make_shared<Recording>();
  const plugin::PluginDescription description = recording_description(recording);
  plugin::PluginInstance instance(description);
  StreamProcessor processor(instance, description.audio_layouts[0], {}, 8);
  ASSERT_TRUE(processor.prepare(48000.0f, 64));

  WinmmMidiInput input(16);
  deliver(input, MIM_DATA, packed(0x93, 60, 127));  // note on, channel 4
  deliver(input, MIM_DATA, packed(0xB0, 7, 100));   // a controller: not a note
  deliver(input, MIM_OPEN, 0);                      // device messages carry nothing
  deliver(input, MIM_LONGDATA, 0);
  deliver(input, MIM_DATA, packed(0x93, 60, 0));  // note on at velocity 0 is a note off
  deliver(input, MIM_DATA, packed(0x80, 61, 64));

  std::vector<plugin::NoteEvent> notes(8);
  std::uint64_t dropped = 0;
  const std::size_t n = input.take(notes, &dropped);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(dropped, 0u);

  std::vector<float> left(64), right(64);
  const float* ins[2] = {left.data(), right.data()};
  float* outs[2] = {left.data(), right.data()};
  PeriodBuffers period;
  period.frames = 64;
  period.main_inputs = ins;
  period.main_outputs = outs;
  period.notes = std::span<const plugin::NoteEvent>(notes.data(), n);
  processor.process(period);

  ASSERT_EQ(recording->block_count(), 1u);
  const auto& seen = recording->blocks[0].notes;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, plugin::NoteEvent::Type::NoteOn);
  EXPECT_EQ(seen[0].channel, 3);
  EXPECT_EQ(seen[0].note, 60);
  EXPECT_FLOAT_EQ(seen[0].velocity, 1.0f);
  EXPECT_EQ(seen[1].type, plugin::NoteEvent::Type::NoteOff);
  EXPECT_EQ(seen[2].type, plugin::NoteEvent::Type::NoteOff);
  EXPECT_EQ(seen[2].note, 61);
  for (const auto& note : seen) EXPECT_EQ(note.timing, 0u);

  EXPECT_EQ(input.take(notes, &dropped), 0u) << "taken notes are gone";
}

TEST(WinmmMidiInput, APeriodHoldsAtMostItsCapacity) {
  WinmmMidiInput input(4);  // the queue between the threads
  for (int i = 0; i < 6; ++i) deliver(input, MIM_DATA, packed(0x90, static_cast<std::uint8_t>(60 + i), 100));
  std::vector<plugin::NoteEvent> notes(3);  // the period's capacity
  std::uint64_t dropped = 0;
  EXPECT_EQ(input.take(notes, &dropped), 3u);
  EXPECT_EQ(dropped, 3u) << "two the full queue refused, one beyond the period's capacity";
  EXPECT_EQ(notes[2].note, 62);
}

TEST(WinmmMidiInput, ANamedDeviceThatIsNotThereIsAnError) {
  std::string why;
  EXPECT_EQ(WinmmMidiInput::open(std::string("No Such Keyboard"), 16, &why), nullptr);
  EXPECT_NE(why.find("MIDI input"), std::string::npos) << why;
}

}  // namespace
}  // namespace brimholt::standalone
