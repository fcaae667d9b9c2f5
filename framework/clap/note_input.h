// Turns the host's note events (CLAP note on/off/choke and MIDI 1.0 note messages) into
// the framework's NoteEvents. It tracks which notes sound, so a note off with wildcard
// key, channel or note id ends exactly the matching sounding notes. Events for other note
// ports and malformed ones (key or channel out of range in a note on) are dropped.
// [audio thread] real-time safe: fixed tables, no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/clap/abi/events.h"
#include "framework/plugin/note_event.h"

namespace brimholt::clap {

class NoteInput {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kKeys = 128;
  // The most NoteEvents one host event can stand for (a note off for every key and channel).
  static constexpr std::size_t kMaxExpansion = static_cast<std::size_t>(kChannels) * kKeys;

  NoteInput() { clear(); }

  // Forgets every sounding note (activation, reset).
  void clear() { voices_.fill(kSilent); }

  // Appends the note events `event` stands for to out[count...], with timing `offset`.
  // Returns false, appending and changing nothing, when out has no room for all of them;
  // true otherwise (also for events that stand for nothing).
  bool translate(const clap_event_header_t& event, std::uint32_t offset, std::span<plugin::NoteEvent> out,
                 std::size_t& count) noexcept;

 private:
  static constexpr std::int64_t kSilent = INT64_MIN;  // slot value of a key that does not sound

  bool note_on(int channel, int key, std::int32_t note_id, float velocity, std::uint32_t offset,
               std::span<plugin::NoteEvent> out, std::size_t& count) noexcept;
  bool note_off(int channel, int key, std::int32_t note_id, float velocity, std::uint32_t offset,
                std::span<plugin::NoteEvent> out, std::size_t& count) noexcept;

  // Per channel and key: the note id of the sounding note (-1 when the host gave none),
  // or kSilent.
  std::array<std::int64_t, kMaxExpansion> voices_{};
};

}  // namespace brimholt::clap
