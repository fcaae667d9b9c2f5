// Note events delivered to the products that take MIDI notes.
#pragma once

#include <cstdint>

namespace brimholt::plugin {

struct NoteEvent {
  enum class Type : std::uint8_t { NoteOn, NoteOff };
  Type type = Type::NoteOn;
  std::uint32_t timing = 0;    // sample offset within the block
  std::int16_t channel = 0;    // 0-15
  std::int16_t note = 60;      // 0-127
  float velocity = 1.0f;       // 0-1
  std::int32_t voice_id = -1;  // -1 when the host gives none
};

}  // namespace brimholt::plugin
