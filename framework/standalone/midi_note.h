// Turns one raw MIDI message into the note event the plug-in sees: note on (velocity 1-127),
// note off, and note on with velocity 0 read as note off. Everything else is not a note.
// [any thread] real-time safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "framework/plugin/note_event.h"

namespace brimholt::standalone {

std::optional<plugin::NoteEvent> note_from_midi(std::span<const std::uint8_t> message, std::uint32_t offset) noexcept;

}  // namespace brimholt::standalone
