#include "framework/standalone/midi_note.h"

namespace brimholt::standalone {

std::optional<plugin::NoteEvent> note_from_midi(std::span<const std::uint8_t> message, std::uint32_t offset) noexcept {
  if (message.size() < 3) return std::nullopt;
  const std::uint8_t status = message[0];
  const std::uint8_t kind = status & 0xF0u;
  if (kind != 0x80u && kind != 0x90u) return std::nullopt;
  // Data bytes have the top bit clear; anything else is a broken message.
  if ((message[1] & 0x80u) || (message[2] & 0x80u)) return std::nullopt;
  plugin::NoteEvent e;
  e.timing = offset;
  e.channel = static_cast<std::int16_t>(status & 0x0Fu);
  e.note = static_cast<std::int16_t>(message[1]);
  const bool on = kind == 0x90u && message[2] > 0;
  e.type = on ? plugin::NoteEvent::Type::NoteOn : plugin::NoteEvent::Type::NoteOff;
  e.velocity = static_cast<float>(message[2]) / 127.0f;
  return e;
}

}  // namespace brimholt::standalone
