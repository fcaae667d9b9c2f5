#include "framework/standalone/midi_note.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimholt::standalone {
namespace {

using Type = plugin::NoteEvent::Type;

struct Case {
  std::vector<std::uint8_t> bytes;
  bool note;
  Type type;
  int channel;
  int key;
  float velocity;
};

TEST(MidiNote, ReadsNoteMessages) {
  const std::vector<Case> cases = {
      {{0x90, 60, 100}, true, Type::NoteOn, 0, 60, 100.0f / 127.0f},
      {{0x9F, 127, 127}, true, Type::NoteOn, 15, 127, 1.0f},
      {{0x93, 36, 0}, true, Type::NoteOff, 3, 36, 0.0f},  // note on, velocity 0
      {{0x81, 61, 64}, true, Type::NoteOff, 1, 61, 64.0f / 127.0f},
      {{0xB0, 64, 127}, false, Type::NoteOn, 0, 0, 0.0f},   // control change
      {{0xE0, 0, 64}, false, Type::NoteOn, 0, 0, 0.0f},     // pitch bend
      {{0xF8}, false, Type::NoteOn, 0, 0, 0.0f},            // clock
      {{0x90, 60}, false, Type::NoteOn, 0, 0, 0.0f},        // truncated
      {{0x90, 0x90, 10}, false, Type::NoteOn, 0, 0, 0.0f},  // status byte as data
      {{}, false, Type::NoteOn, 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    const auto e = note_from_midi(c.bytes, 17);
    ASSERT_EQ(e.has_value(), c.note) << static_cast<int>(c.bytes.empty() ? 0 : c.bytes[0]);
    if (!e) continue;
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->channel, c.channel);
    EXPECT_EQ(e->note, c.key);
    EXPECT_FLOAT_EQ(e->velocity, c.velocity);
    EXPECT_EQ(e->timing, 17u);
  }
}

}  // namespace
}  // namespace brimholt::standalone
