#include "framework/clap/note_input.h"

#include <cmath>

namespace brimholt::clap {

namespace {

float clamp_velocity(double v) {
  if (!(v > 0.0)) return 0.0f;  // NaN and negatives
  return v >= 1.0 ? 1.0f : static_cast<float>(v);
}

bool valid(int value, int limit) { return value >= 0 && value < limit; }
bool matches(int wanted, int value) { return wanted < 0 || wanted == value; }

}  // namespace

bool NoteInput::translate(const clap_event_header_t& event, std::uint32_t offset, std::span<plugin::NoteEvent> out,
                          std::size_t& count) noexcept {
  if (event.space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
  switch (event.type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
      if (event.size < sizeof(clap_event_note_t)) return true;
      const auto& note = reinterpret_cast<const clap_event_note_t&>(event);
      if (note.port_index > 0) return true;  // we have a single note port, index 0
      const float velocity = clamp_velocity(note.velocity);
      if (event.type == CLAP_EVENT_NOTE_ON) {
        return note_on(note.channel, note.key, note.note_id, velocity, offset, out, count);
      }
      // A choke ends the voice at once; the products have no separate choke, so it is a
      // note off with no release velocity.
      return note_off(note.channel, note.key, note.note_id, event.type == CLAP_EVENT_NOTE_OFF ? velocity : 0.0f, offset,
                      out, count);
    }
    case CLAP_EVENT_MIDI: {
      if (event.size < sizeof(clap_event_midi_t)) return true;
      const auto& midi = reinterpret_cast<const clap_event_midi_t&>(event);
      if (midi.port_index != 0) return true;
      const int status = midi.data[0] & 0xF0;
      const int channel = midi.data[0] & 0x0F;
      const int key = midi.data[1] & 0x7F;
      const int velocity = midi.data[2] & 0x7F;
      if (status == 0x90 && velocity > 0) {
        return note_on(channel, key, -1, static_cast<float>(velocity) / 127.0f, offset, out, count);
      }
      if (status == 0x80 || status == 0x90) {
        return note_off(channel, key, -1, static_cast<float>(velocity) / 127.0f, offset, out, count);
      }
      return true;
    }
    default: return true;
  }
}

bool NoteInput::note_on(int channel, int key, std::int32_t note_id, float velocity, std::uint32_t offset,
                        std::span<plugin::NoteEvent> out, std::size_t& count) noexcept {
  if (!valid(channel, kChannels) || !valid(key, kKeys)) return true;  // a note on names one key
  if (count >= out.size()) return false;
  voices_[static_cast<std::size_t>(channel * kKeys + key)] = note_id;
  out[count++] = {plugin::NoteEvent::Type::NoteOn, offset,   static_cast<std::int16_t>(channel),
                  static_cast<std::int16_t>(key),  velocity, note_id};
  return true;
}

bool NoteInput::note_off(int channel, int key, std::int32_t note_id, float velocity, std::uint32_t offset,
                         std::span<plugin::NoteEvent> out, std::size_t& count) noexcept {
  if (channel >= kChannels || key >= kKeys) return true;
  if (channel >= 0 && key >= 0 && note_id < 0) {
    // Fully addressed: pass it on even when we saw no note on (the host knows better).
    if (count >= out.size()) return false;
    voices_[static_cast<std::size_t>(channel * kKeys + key)] = kSilent;
    out[count++] = {plugin::NoteEvent::Type::NoteOff, offset,   static_cast<std::int16_t>(channel),
                    static_cast<std::int16_t>(key),   velocity, -1};
    return true;
  }
  // Wildcards: end every sounding note that matches.
  std::size_t needed = 0;
  for (int c = 0; c < kChannels; ++c)
    for (int k = 0; k < kKeys; ++k) {
      const std::int64_t v = voices_[static_cast<std::size_t>(c * kKeys + k)];
      if (v != kSilent && matches(channel, c) && matches(key, k) && (note_id < 0 || v == note_id)) ++needed;
    }
  if (count + needed > out.size()) return false;
  for (int c = 0; c < kChannels; ++c)
    for (int k = 0; k < kKeys; ++k) {
      std::int64_t& v = voices_[static_cast<std::size_t>(c * kKeys + k)];
      if (v == kSilent || !matches(channel, c) || !matches(key, k) || (note_id >= 0 && v != note_id)) continue;
      out[count++] = {plugin::NoteEvent::Type::NoteOff, offset,   static_cast<std::int16_t>(c),
                      static_cast<std::int16_t>(k),     velocity, static_cast<std::int32_t>(v)};
      v = kSilent;
    }
  return true;
}

}  // namespace brimholt::clap
