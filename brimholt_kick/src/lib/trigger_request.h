// How the editor asks the audio thread for a note: one 64-bit atomic word. Bits 0-7 hold
// the note number, bit 8 is the pending flag, bits 32-63 the velocity as the bit pattern of
// a 32-bit float; 0 means no request waits. The editor stores a whole word (a second store
// before the audio thread takes the first keeps only the later one); the audio thread takes
// it with an exchange against 0. [any thread]
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>

namespace brimholt::kick {

using TriggerRequest = std::atomic<std::uint64_t>;

inline constexpr std::uint64_t kTriggerPending = std::uint64_t{1} << 8;

// The word that asks for `note` at `velocity`.
constexpr std::uint64_t trigger_word(std::uint8_t note, float velocity) noexcept {
  return (std::uint64_t{std::bit_cast<std::uint32_t>(velocity)} << 32) | kTriggerPending | note;
}

// The audition button's word: note 36 at velocity 1.0 (0x3F800000_00000124).
inline constexpr std::uint64_t kAuditionWord = trigger_word(36, 1.0f);

struct NoteRequest {
  std::uint8_t note = 0;
  float velocity = 0.0f;
};

// The request a word carries, or none when its pending flag is clear.
constexpr std::optional<NoteRequest> decode_trigger(std::uint64_t word) noexcept {
  if ((word & kTriggerPending) == 0) return std::nullopt;
  return NoteRequest{static_cast<std::uint8_t>(word & 0xFFu),
                     std::bit_cast<float>(static_cast<std::uint32_t>(word >> 32))};
}

}  // namespace brimholt::kick
